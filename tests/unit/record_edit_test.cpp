// The pure part of the edit commands: the fields' value rules, the plan of an
// edit from a walk of the record, its refusals, the authors it writes, the
// journal's lines and what it tells a person.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/amounts.h"
#include "commands/record_edit.h"
#include "commands/record_walk.h"
#include "numbers/field_rules.h"
#include "numbers/number_forms.h"
#include "support/files.h"

namespace {

// The result is dereferenced unchecked, so x must lie within the range of a Real6.
Real6 R6(long double x) { return *TryToReal6(x); }

// Atlas: price 150, 2 sold; "Autor Jedna" 25 % with 65 Kc, "Autor Dva"
// 33.333 % with 86.6658 Kc, "Eva" 41.667 % with 0.
const std::string Atlas = CrLfLines({"Atlas", "150", "2", "", "Autor Jedna", " 2.50000000000000E+0001",
                                     " 6.50000000000000E+0001", "", "Autor Dva", " 3.33329999999842E+0001",
                                     " 8.66657999999588E+0001", "", "Eva", "41.667", "0"});

// The authors are kept in record order, so an index into them is also the index that the plan's
// Author and JournalLine take.
struct Walked {
  EditPlan plan;
  std::vector<RecordAuthor> authors;
};

// Runs a planner over a record held in memory: the walk hands it the header and then the authors
// one by one, and the plan is taken once the walk is over. Only then are all names known, which
// the refusals for missing and duplicate names depend on.
Walked PlanOn(const std::string& record, const Edit& edit,
              EditPlanner::Nearest nearest = EditPlanner::Nearest::Listed) {
  EditPlanner planner(edit, nearest);
  Walked w;
  RecordBytes bytes = RecordBytes::FromString(record);
  RecordWalk walk = WalkRecord(
      bytes, [&](const RecordHeader& h) { planner.Header(h); },
      [&](const RecordAuthor& a) {
        planner.Author(a);
        w.authors.push_back(a);
      });
  // An unreadable record would make the plan meaningless, so a mistake in a test's own record
  // shows up here and not as a puzzling difference later.
  EXPECT_TRUE(walk.readable);
  w.plan = planner.Plan();
  return w;
}

// The authors the plan writes, as "name share balance" texts.
std::vector<std::string> AuthorsAfter(const Walked& w) {
  // The plan gives nothing for an author it removes, so that author drops out of the list, and an
  // added author comes after all the others. The count the plan announces must agree with what it
  // really yields.
  std::vector<std::string> out;
  auto text = [](const EditedAuthor& a) {
    return a.name + " " + ShortestDecimal(a.share) + " " + ShortestDecimal(a.balance);
  };
  for (size_t i = 0; i < w.authors.size(); ++i)
    if (auto a = w.plan.Author(i, w.authors[i])) out.push_back(text(*a));
  if (auto a = w.plan.AddedAuthor()) out.push_back(text(*a));
  EXPECT_EQ(out.size(), w.plan.AuthorsAfter());
  return out;
}

// Sets only the kind and the names; the share, the price and the receiver are filled in by the
// caller. For a rename of the product the name stays empty and newName holds the new product name.
Edit MakeEdit(EditKind kind, std::string name = {}, std::string newName = {}) {
  Edit e;
  e.kind = kind;
  e.name = std::move(name);
  e.newName = std::move(newName);
  return e;
}

TEST(FieldRules, PriceAndShareAsTheFieldsTakeThem) {
  // Both ends of the price range, 0 and 65535, are accepted; 65536 and -1 are the first values
  // refused on either side.
  EXPECT_EQ(PriceFromWord("0"), 0);
  EXPECT_EQ(PriceFromWord("65535"), 65535);
  EXPECT_EQ(PriceFromWord("+180"), 180);
  EXPECT_EQ(PriceFromWord("$FF"), 255);  // the number words' hexadecimal form
  for (const char* refused : {"65536", "-1", "1.5", "1e2", "abc", ""}) EXPECT_FALSE(PriceFromWord(refused)) << refused;

  // The expected side goes through the same conversion to six bytes, because 33.333 has no exact
  // binary form and must be compared as it is stored.
  EXPECT_EQ(ShareFromWord("33.333"), R6(33.333L));
  EXPECT_EQ(ShareFromWord("1e2"), R6(100));
  EXPECT_EQ(ShareFromWord("-5"), R6(-5));  // the share field takes a sign
  // 1e39 is a proper number but lies above the largest Real6, about 1.7e38, so it is refused like
  // the words that are no numbers. A decimal comma is refused as well.
  for (const char* refused : {"1e39", "12,5", "x", ""}) EXPECT_FALSE(ShareFromWord(refused)) << refused;
}

TEST(RecordEdit, EachEditWritesItsAuthorsAndJournalsItsValues) {
  // set-share: the share changes, the balances stay.
  Edit e = MakeEdit(EditKind::SetShare, "Autor Dva");
  e.share = R6(40);
  Walked w = PlanOn(Atlas, e);
  ASSERT_FALSE(w.plan.Refused()) << w.plan.refusal;
  EXPECT_EQ(AuthorsAfter(w), (std::vector<std::string>{"Autor Jedna 25 65", "Autor Dva 40 86.6658",
                                                       "Eva 41.667 0"}));
  // The text counts authors from 1, while the plan's indexes count from 0: author 2 here is index
  // 1 in the JournalLine call below.
  EXPECT_EQ(w.plan.ChangeLines(), std::vector<std::string>{"share of \"Autor Dva\" (author 2): 33.333 % -> 40 %"});
  EXPECT_TRUE(w.plan.SharesOff());
  // 25 + 40 + 41.667 = 106.667: the other shares are not adjusted to make room for the new one.
  EXPECT_EQ(ShareSumText(w.plan.shareSumAfter), "106.667");
  const JournalAuthor line = w.plan.JournalLine(1, w.authors[1]);
  EXPECT_EQ(line.share, " 4.00000000000000E+0001");
  EXPECT_EQ(line.before, " 8.66657999999588E+0001");
  // A change of share moves no money, so the journal line carries the same balance before and
  // after.
  EXPECT_EQ(line.after, line.before);
  const std::vector<JournalField> fields = w.plan.JournalFields();
  // This stops the test when the count is wrong, because the fields are indexed right after it.
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].value, "set-share");
  // The journal keeps the number in exponent form with its leading space, so it shows the stored
  // 33.3329999999842 where the change line rounds it to 33.333.
  EXPECT_EQ(fields[2].key + "=" + fields[2].value, "share-before= 3.33329999999842E+0001");

  // remove-author --to: the balance goes to the receiver, the sum stays.
  e = MakeEdit(EditKind::RemoveAuthor, "Autor Jedna");
  // Eva has 0 and receives the 65 of the removed author. The balances still total 151.6658
  // afterwards, but the removed share of 25 goes to nobody.
  e.to = "Eva";
  w = PlanOn(Atlas, e);
  ASSERT_FALSE(w.plan.Refused()) << w.plan.refusal;
  EXPECT_EQ(AuthorsAfter(w), (std::vector<std::string>{"Autor Dva 33.333 86.6658", "Eva 41.667 65"}));
  EXPECT_EQ(w.plan.ChangeLines(),
            (std::vector<std::string>{
                "author 1 removed: \"Autor Jedna\", share 25 %, balance 65.00 Kc",
                "balance of \"Eva\" (author 3): 0.00 Kc -> 65.00 Kc (65.00 Kc from \"Autor Jedna\")"}));
  // An empty text means that the author has no balance any more, which differs from a balance of
  // zero, written out as a number.
  EXPECT_EQ(w.plan.JournalLine(0, w.authors[0]).after, "");  // removed: no balance after
  // Indexes stay those of the record before the edit: Eva is still 2, although she is the second
  // author of the record that gets written.
  EXPECT_EQ(w.plan.JournalLine(2, w.authors[2]).after, " 6.50000000000000E+0001");
  EXPECT_EQ(w.plan.JournalFields().back().key + "=" + w.plan.JournalFields().back().value,
            "moved= 6.50000000000000E+0001");
  EXPECT_EQ(ShareSumText(w.plan.shareSumAfter), "75");

  // add-author: appended with balance 0.
  e = MakeEdit(EditKind::AddAuthor, "Nova");
  // A share of 0 keeps the sum at 100, so SharesOff stays false for the new author.
  e.share = R6(0);
  w = PlanOn(Atlas, e);
  EXPECT_EQ(AuthorsAfter(w).back(), "Nova 0 0");
  // The author did not exist before the edit, so the balance before is empty while the balance
  // after is a written zero.
  EXPECT_EQ(w.plan.AddedJournalLine().before, "");
  EXPECT_EQ(w.plan.AddedJournalLine().after, " 0.00000000000000E+0000");
  EXPECT_FALSE(w.plan.SharesOff());

  // rename-author, rename, set-price: one value, everything else as it was.
  w = PlanOn(Atlas, MakeEdit(EditKind::RenameAuthor, "Eva", "Eva Mala"));
  EXPECT_EQ(AuthorsAfter(w)[2], "Eva Mala 41.667 0");
  // The journal line names the author as the record will have it after the edit, not as it was.
  EXPECT_EQ(w.plan.JournalLine(2, w.authors[2]).name, "Eva Mala");
  w = PlanOn(Atlas, MakeEdit(EditKind::Rename, "", "Atlas 2"));
  EXPECT_EQ(w.plan.productAfter, "Atlas 2");
  EXPECT_EQ(w.plan.ChangeLines(), std::vector<std::string>{"product: \"Atlas\" -> \"Atlas 2\""});
  e = MakeEdit(EditKind::SetPrice);
  e.price = 180;
  w = PlanOn(Atlas, e);
  EXPECT_EQ(w.plan.priceAfter, 180);
  EXPECT_EQ(w.plan.ChangeLines(), std::vector<std::string>{"price: 150 Kc -> 180 Kc"});
  EXPECT_EQ(AuthorsAfter(w)[0], "Autor Jedna 25 65");
  // Shares off 100 % are said by the edits of shares only.
  const std::string off = CrLfLines({"Off", "150", "0", "", "Jan", "60", "0"});
  // Here e is still the price edit from above. The shares add up to 60, yet the plan says nothing,
  // since the edit did not touch them.
  EXPECT_FALSE(PlanOn(off, e).plan.SharesOff());
  e = MakeEdit(EditKind::SetShare, "Jan");
  e.share = R6(70);
  EXPECT_TRUE(PlanOn(off, e).plan.SharesOff());
}

TEST(RecordEdit, RefusalsAndEditsThatChangeNothing) {
  const std::string twins = CrLfLines({"Dvojcata", "150", "0", "", "Jan", "50", "0", "", "Jan", "50", "0"});
  const std::string alone = CrLfLines({"Sam", "150", "0", "", "Jan", "100", "12.5"});
  // A balance of 1e-9 shows as 0.00 but is not zero, so removing its author is refused, and the
  // refusal adds the exact figure to explain itself.
  const std::string tiny = CrLfLines({"Malo", "150", "0", "", "Jan", "50", "1e-9", "", "Eva", "50", "0"});
  struct Case {
    const char* what;
    std::string record;
    Edit edit;
    const char* refusal;  // the start of the reason, or "" when the plan holds
    bool unchanged;
  };
  // Takes the edit by value and returns the altered copy, so a case can set one more field inside
  // the table.
  auto with = [](Edit e, auto set) {
    set(e);
    return e;
  };
  // Some cases also pin which rule comes first. Removing the only author with itself as the
  // receiver is refused for being the only author, not for the receiver. A receiver that is
  // missing or has a namesake is refused even when the balance to move is 0, as Eva's is in Atlas.
  const std::vector<Case> cases = {
      {"no such author", Atlas, MakeEdit(EditKind::SetShare, "Autor Tri"), "the record has no author \"Autor Tri\"",
       false},
      {"a name of two authors", twins, MakeEdit(EditKind::SetShare, "Jan"),
       "2 authors of the record are named \"Jan\"", false},
      {"rename to a name the record has", Atlas, MakeEdit(EditKind::RenameAuthor, "Eva", "Autor Dva"),
       "the record already has an author \"Autor Dva\"", false},
      {"add a name the record has", Atlas, MakeEdit(EditKind::AddAuthor, "Eva"),
       "the record already has an author \"Eva\"", false},
      {"remove an author with a balance", Atlas, MakeEdit(EditKind::RemoveAuthor, "Autor Dva"),
       "the author \"Autor Dva\" has a balance of 86.67 Kc;", false},
      {"remove a balance that shows as 0.00", tiny, MakeEdit(EditKind::RemoveAuthor, "Jan"),
       "the author \"Jan\" has a balance of 0.00 Kc (exactly 0.000000001);", false},
      {"remove the only author", alone,
       with(MakeEdit(EditKind::RemoveAuthor, "Jan"), [](Edit& e) { e.to = "Jan"; }),
       "the author \"Jan\" is the record's only author", false},
      {"give the balance to the author removed", Atlas,
       with(MakeEdit(EditKind::RemoveAuthor, "Eva"), [](Edit& e) { e.to = "Eva"; }),
       "the author removed cannot receive the balance too", false},
      {"give the balance to nobody", Atlas,
       with(MakeEdit(EditKind::RemoveAuthor, "Eva"), [](Edit& e) { e.to = "Petr"; }),
       "the record has no author \"Petr\" to receive the balance", false},
      {"give the balance to twins", CrLfLines({"T", "150", "0", "", "Jan", "50", "0", "", "Jan", "50", "0", "", "Eva",
                                               "0", "5"}),
       with(MakeEdit(EditKind::RemoveAuthor, "Eva"), [](Edit& e) { e.to = "Jan"; }),
       "2 authors of the record are named \"Jan\"", false},
      {"remove an author without a balance", Atlas, MakeEdit(EditKind::RemoveAuthor, "Eva"), "", false},
      {"the same product name", Atlas, MakeEdit(EditKind::Rename, "", "Atlas"), "", true},
      {"the same price", Atlas, with(MakeEdit(EditKind::SetPrice), [](Edit& e) { e.price = 150; }), "", true},
      {"the same share", Atlas,
       with(MakeEdit(EditKind::SetShare, "Autor Jedna"), [](Edit& e) { e.share = R6(25); }), "", true},
      {"the same author name", Atlas, MakeEdit(EditKind::RenameAuthor, "Eva", "Eva"), "", true},
  };
  for (const Case& c : cases) {
    const EditPlan plan = PlanOn(c.record, c.edit).plan;
    // An empty expected text needs its own branch: as a prefix it would match any refusal, and the
    // case could never fail.
    if (c.refusal[0] == '\0') {
      EXPECT_FALSE(plan.Refused()) << c.what << ": " << plan.refusal;
    } else {
      EXPECT_EQ(plan.refusal.substr(0, std::string(c.refusal).size()), c.refusal) << c.what << ": " << plan.refusal;
    }
    // An edit to the value already there is not refused; the plan holds and is only marked
    // unchanged. A refused plan is not marked so.
    EXPECT_EQ(plan.unchanged, c.unchanged) << c.what;
  }
}

// The authors an edit names are found as people type them; the plan then
// holds the name as the record writes it.
TEST(RecordEdit, NamesAsTyped) {
  // Neither name is typed as the record has it. Letter case is ignored in the search, for the
  // author removed as well as for the receiver.
  Edit e = MakeEdit(EditKind::RemoveAuthor, "eva");
  e.to = "AUTOR DVA";
  Walked w = PlanOn(Atlas, e);
  ASSERT_FALSE(w.plan.Refused()) << w.plan.refusal;
  // The plan's own copy of the edit now carries the record's spelling, so what is written from it
  // does not depend on how the name was typed.
  EXPECT_EQ(w.plan.edit.name, "Eva");
  EXPECT_EQ(*w.plan.edit.to, "Autor Dva");
  EXPECT_EQ(w.plan.target, 2u);
  EXPECT_EQ(w.plan.receiver, 1u);

  // The two names differ only in letter case and in the accented letter, byte A0, which the
  // refusal shows as U+00E1. "Jan Novak" equals neither exactly and matches both loosely, so it is
  // refused as ambiguous.
  const std::string twins = CrLfLines({"T", "150", "0", "", "Jan Nov\xA0k", "50", "0", "", "jan novak", "50", "0"});
  w = PlanOn(twins, MakeEdit(EditKind::SetShare, "Jan Novak"));
  EXPECT_EQ(w.plan.refusal,
            "the name \"Jan Novak\" matches 2 authors of the record: \"Jan Nov\u00E1k\", \"jan novak\"; give the name "
            "as it is written");
  // The same record, but this name is exactly that of the second author, so the loose match with
  // the first no longer counts.
  w = PlanOn(twins, MakeEdit(EditKind::SetShare, "jan novak"));
  EXPECT_FALSE(w.plan.Refused()) << "an exact match wins";
  EXPECT_EQ(w.plan.target, 1u);
  w = PlanOn(Atlas, MakeEdit(EditKind::SetShare, "Autor Tri"));
  EXPECT_EQ(w.plan.refusal, "the record has no author \"Autor Tri\" (the nearest: \"Autor Dva\", \"Autor Jedna\", \"Eva\")");
}

// A planner that leaves the nearest names to a walk of their own decides as
// one that lists them; only a name that matched no author is refused
// without them, and says so.
TEST(RecordEdit, NearestNamesLeftForLater) {
  struct Case {
    const char* name;
    const char* to;  // remove-author --to, or null for set-share
    const char* later;  // the refusal without the nearest names, or empty
  };
  // The list of nearest names is needed only when nothing matches. "Jan Novak" matches two authors
  // and is refused for that in both modes, while "Jan" matches none, because part of a name is not
  // enough.
  const std::string twins = CrLfLines({"T", "150", "0", "", "Jan Nov\xA0k", "50", "0", "", "jan novak", "50", "5",
                                       "", "Eva", "0", "7"});
  const Case cases[] = {
      {"eva", nullptr, ""},
      {"Jan Novak", nullptr, ""},
      {"Jan", nullptr, "the record has no author \"Jan\""},
      {"jan novak", "EVA", ""},
      {"jan novak", "Eve", "the record has no author \"Eve\" to receive the balance"},
      {"Evu", "eva", "the record has no author \"Evu\""},
  };
  for (const Case& c : cases) {
    // For set-share the share is left unset, since only the search for names is compared here.
    Edit e = MakeEdit(c.to != nullptr ? EditKind::RemoveAuthor : EditKind::SetShare, c.name);
    if (c.to != nullptr) e.to = c.to;
    const Walked listed = PlanOn(twins, e), later = PlanOn(twins, e, EditPlanner::Nearest::Later);
    // A planner that lists the names itself never asks for a second walk, whether or not the name
    // was found.
    EXPECT_FALSE(listed.plan.nearestWanted) << c.name;
    // The flag must be set exactly when a name, of the author or of the receiver, matched nobody;
    // an ambiguous name does not set it.
    EXPECT_EQ(later.plan.nearestWanted, c.later[0] != '\0') << c.name;
    if (c.later[0] == '\0') {
      EXPECT_EQ(later.plan.refusal, listed.plan.refusal) << c.name;
      EXPECT_EQ(later.plan.target, listed.plan.target) << c.name;
      EXPECT_EQ(later.plan.receiver, listed.plan.receiver) << c.name;
    } else {
      EXPECT_EQ(later.plan.refusal, c.later) << c.name;
      // The 14 is the length of " (the nearest:", so the full refusal must be the short one
      // followed directly by the start of the list.
      EXPECT_EQ(listed.plan.refusal.substr(0, later.plan.refusal.size() + 14), later.plan.refusal + " (the nearest:")
          << c.name;
    }
  }
}

TEST(RecordEdit, ShareSums) {
  EXPECT_EQ(ShareSumText(58.333L), "58.333");
  EXPECT_EQ(ShareSumText(100), "100");
  // A tiny negative sum rounds to zero and must lose its sign too, giving "0" and not "-0".
  EXPECT_EQ(ShareSumText(-0.0000001L), "0");
  EXPECT_TRUE(SharesSumToHundred(25.0L + 33.333L + 41.667L));
  // Being off by one hundredth already counts as not being a hundred.
  EXPECT_FALSE(SharesSumToHundred(99.99L));
}

TEST(RecordEdit, EditEventsInWords) {
  struct Case {
    const char* edit;
    std::vector<std::pair<std::string, std::string>> fields;
    const char* words;
  };
  // Field values are given as the journal holds them. Numbers in exponent form come out short, so
  // " 1.25000000000000E+0001" reads 12.5, and the record's byte A1 becomes U+00ED. A removal
  // without a receiver and a moved amount leaves out the part about the balance.
  const std::vector<Case> cases = {
      {"rename", {{"project-before", "Atlas"}, {"project-after", "Atlas, 2. d\xA1l"}},
       "rename \"Atlas\" -> \"Atlas, 2. d\u00EDl\""},
      {"set-price", {{"price-before", "150"}, {"price-after", "180"}}, "set-price 150 -> 180 Kc"},
      {"rename-author", {{"name-before", "Eva"}, {"name-after", "Eva Mala"}}, "rename-author \"Eva\" -> \"Eva Mala\""},
      {"add-author", {{"name", "Nova"}, {"share", " 1.25000000000000E+0001"}}, "add-author \"Nova\", share 12.5 %"},
      {"remove-author", {{"name", "Eva"}}, "remove-author \"Eva\""},
      {"remove-author", {{"name", "Eva"}, {"to", "Jan"}, {"moved", " 8.66657999999588E+0001"}},
       "remove-author \"Eva\", balance 86.67 Kc to \"Jan\""},
      {"set-share",
       {{"name", "Eva"}, {"share-before", " 3.33329999999842E+0001"}, {"share-after", " 4.00000000000000E+0001"}},
       "set-share \"Eva\", 33.333 % -> 40 %"},
  };
  for (const Case& c : cases) {
    JournalEvent e;
    e.kind = JournalEvent::Kind::Edit;
    e.edit = c.edit;
    e.fields = c.fields;
    EXPECT_EQ(EditInWords(e), c.words);
  }
  JournalEvent renamed;
  renamed.edit = "rename-author";
  renamed.fields = {{"name-before", "Eva"}, {"name-after", "Eva Mala"}};
  // Going back over a rename, the new name leads to the old one; a name that the event does not
  // concern is returned as it came.
  EXPECT_EQ(NameBeforeEdit(renamed, "Eva Mala"), "Eva");
  EXPECT_EQ(NameBeforeEdit(renamed, "Jan"), "Jan");
}

}  // namespace
