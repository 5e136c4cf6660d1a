/*
 * Plans one edit of a record from a single pass over it, then gives its effect in several forms:
 * the authors as they will stand, the journal's fields and lines, and sentences for a person.
 * EditPlanner takes the edit when it is made, then Header, then Author for each author in record
 * order, and Plan last, which either refuses with a reason or completes the plan. The methods of
 * EditPlan read only that plan, so what is stored, journalled and printed rests on the same values
 * before and after. The functions at the end go the other way, from a journal event back to words
 * and earlier names.
 */
#include "commands/record_edit.h"

#include "commands/amounts.h"
#include "commands/output.h"
#include "numbers/number_forms.h"

// These words go into the journal through JournalFields, and EditInWords and NameBeforeEdit
// compare against the same ones. A word changed here alone would leave such events unrecognised
// there.
const char* EditCommandName(EditKind kind) {
  switch (kind) {
    case EditKind::Rename: return "rename";
    case EditKind::RenameAuthor: return "rename-author";
    case EditKind::SetPrice: return "set-price";
    case EditKind::AddAuthor: return "add-author";
    case EditKind::RemoveAuthor: return "remove-author";
    case EditKind::SetShare: return "set-share";
  }
  return "";
}

namespace {

std::string Quoted(const std::string& cp437) { return std::string(1, '"').append(Utf8FromCp437(cp437)).append(1, '"'); }
std::string Percent(const Real6& share) { return ShortestDecimal(share) + " %"; }
// Crowns with 2 decimals; a balance that shows as 0.00 but is not 0 shows its
// exact value too, so that nobody is told a balance is zero that is not.
std::string Crowns(const Real6& balance) {
  std::string text = CrownsText(balance) + " Kc";
  if (CrownsText(balance) == "0.00" && balance.Value() != 0) text += " (exactly " + ShortestDecimal(balance) + ")";
  return text;
}
// Authors are indexed from 0 in the plan and numbered from 1 for a person.
std::string AuthorNumber(size_t i) { return "author " + std::to_string(i + 1); }

}  // namespace

// --- planning ------------------------------------------------------------------

EditPlanner::EditPlanner(Edit edit, Nearest nearest) {
  // The parameter is moved from here, so everything below reads plan_.edit instead.
  plan_.edit = std::move(edit);
  const EditKind k = plan_.edit.kind;
  // Only these three kinds look for an author already in the record. Plan uses named_ without a
  // check, and in these three cases alone.
  if (k == EditKind::RenameAuthor || k == EditKind::SetShare || k == EditKind::RemoveAuthor)
    named_.emplace(plan_.edit.name, nearest);
  if (plan_.edit.to) to_.emplace(*plan_.edit.to, nearest);
}

void EditPlanner::Named::Offer(size_t i, std::string_view name, const Real6& share, const Real6& balance) {
  // An author is kept only when the matcher's number is the next free place in slots, which keeps
  // the two in step. A negative number, or that of a place already filled, adds nothing.
  const int slot = matcher.Offer(name);
  if (slot >= 0 && static_cast<size_t>(slot) == slots.size())
    slots.emplace_back(i, EditedAuthor{std::string(name), share, balance});
}

// On success name takes the record's own spelling, and index and before take that author's
// position and values. On failure the plan gets its refusal and all three stay as they were.
bool EditPlanner::Named::Resolve(EditPlan& plan, std::string& name, size_t& index, EditedAuthor& before,
                                 const char* what) const {
  const AuthorMatch m = matcher.Result();
  if (m.kind != AuthorMatch::Kind::Found) {
    plan.nearestWanted = m.kind == AuthorMatch::Kind::None && nearestLater;
    plan.refusal = AuthorMatchRefusal(m, name, "the record", what);
    return false;
  }
  // Authors with the very same name cannot be told apart by it, so the edit is refused instead of
  // falling on the first of them.
  if (m.count > 1) {
    plan.refusal = std::to_string(m.count) + " authors of the record are named " + Quoted(m.name) +
                   "; a name must name one author (change the others in an editor, then run tvkplaty check)";
    return false;
  }
  for (const auto& [i, author] : slots)
    if (author.name == m.name) {
      index = i;
      before = author;
    }
  name = m.name;
  return true;
}

void EditPlanner::Header(const RecordHeader& header) {
  // Before and after start out equal and only the edited one is changed below, so Plan can find an
  // edit without effect by comparing the two.
  plan_.productBefore = plan_.productAfter = header.name;
  plan_.priceBefore = plan_.priceAfter = header.priceWhole.value_or(0);
  plan_.sold = header.sold;
  if (plan_.edit.kind == EditKind::Rename) plan_.productAfter = plan_.edit.newName;
  if (plan_.edit.kind == EditKind::SetPrice) plan_.priceAfter = plan_.edit.price;
}

void EditPlanner::Author(std::string_view name, const Real6& share, const Real6& balance) {
  const Edit& e = plan_.edit;
  // Every author is counted, matched or not, so i is the position in the record, and after the
  // last call index_ is the number of authors.
  const size_t i = index_++;
  plan_.shareSumBefore += share.Value();
  // Rename and set-price name no author; add-author a new one, so only its
  // very name is taken.
  if (named_) named_->Offer(i, name, share, balance);
  if (to_) to_->Offer(i, name, share, balance);
  if (e.kind == EditKind::AddAuthor && name == e.name) ++nameMatches_;
  if (e.kind == EditKind::RenameAuthor && name == e.newName) ++newNameMatches_;
}

EditPlan EditPlanner::Plan() {
  EditPlan& p = plan_;
  // A reference, not a copy: resolving the target rewrites p.edit.name in the record's spelling,
  // and the comparisons and messages after it must see that spelling.
  const Edit& e = p.edit;
  p.authorsBefore = index_;
  p.shareSumAfter = p.shareSumBefore;
  // A refusal returns the plan as far as it got; refusal tells the caller that it is not to be
  // carried out.
  auto refuse = [&](std::string why) {
    p.refusal = std::move(why);
    return p;
  };
  // The author named, as the record writes the name.
  auto target = [&] { return named_->Resolve(p, p.edit.name, p.target, p.targetBefore, ""); };

  switch (e.kind) {
    case EditKind::Rename:
      p.unchanged = p.productAfter == p.productBefore;
      break;
    case EditKind::SetPrice:
      p.unchanged = p.priceAfter == p.priceBefore;
      break;
    case EditKind::RenameAuthor:
      if (!target()) return p;
      // This comes before the test for a clash: newNameMatches_ counts the author itself when the
      // name stays the same, and would refuse an edit that changes nothing.
      if (e.newName == e.name) {
        p.unchanged = true;
        break;
      }
      if (newNameMatches_ > 0) return refuse("the record already has an author " + Quoted(e.newName));
      break;
    case EditKind::AddAuthor:
      if (nameMatches_ > 0) return refuse("the record already has an author " + Quoted(e.name));
      p.shareSumAfter += e.share.Value();
      break;
    case EditKind::SetShare:
      if (!target()) return p;
      // Only the difference moves the sum: a share going from 40 to 35 turns a sum of 100 into 95.
      p.shareSumAfter += e.share.Value() - p.targetBefore.share.Value();
      p.unchanged = e.share == p.targetBefore.share;
      break;
    case EditKind::RemoveAuthor: {
      if (!target()) return p;
      if (p.authorsBefore == 1)
        return refuse("the author " + Quoted(e.name) +
                      " is the record's only author, and a record needs at least one");
      const Real6 balance = p.targetBefore.balance;
      if (e.to) {
        // Catches a receiver typed just as the record spells the removed author, before the
        // matcher is asked.
        if (*e.to == e.name) return refuse("the author removed cannot receive the balance too");
        if (!to_->Resolve(p, *p.edit.to, p.receiver, p.receiverBefore, " to receive the balance")) return p;
        // Asked again because Resolve has rewritten e.to: a receiver typed as "jan novak" equals
        // "Jan Novak" only now.
        if (*e.to == e.name) return refuse("the author removed cannot receive the balance too");
        // The sum has to fit the format balances are stored in; when it does not, the whole edit
        // is refused and nothing is moved.
        const std::optional<Real6> sum = TryToReal6(p.receiverBefore.balance.Value() + balance.Value());
        if (!sum) return refuse("the balance of " + Quoted(*e.to) + " would become too large to keep");
        p.receiverAfter = *sum;
      } else if (balance.Value() != 0) {
        // Without a receiver the balance would vanish with the author. The test is on the exact
        // value, so 0.004 is refused as well, although it rounds to 0.00.
        return refuse("the author " + Quoted(e.name) + " has a balance of " + Crowns(balance) +
                      "; pay it out first (F7) or name the author who receives it with --to OTHER");
      }
      p.shareSumAfter -= p.targetBefore.share.Value();
      break;
    }
  }
  return p;
}

// --- carrying it out ------------------------------------------------------------

size_t EditPlan::AuthorsAfter() const {
  switch (edit.kind) {
    case EditKind::AddAuthor: return authorsBefore + 1;
    // Plan refuses to remove the only author, so a plan that was not refused gives at least 1
    // here.
    case EditKind::RemoveAuthor: return authorsBefore - 1;
    default: return authorsBefore;
  }
}

std::optional<EditedAuthor> EditPlan::Author(size_t i, const RecordAuthor& before) const {
  // i is the position before the edit. The author comes back unchanged unless i is the target or
  // the receiver, and an empty result means that the author is left out, not that something
  // failed.
  EditedAuthor a{before.name, before.share, before.balance};
  if (i == target) {
    switch (edit.kind) {
      case EditKind::RenameAuthor: a.name = edit.newName; break;
      case EditKind::SetShare: a.share = edit.share; break;
      case EditKind::RemoveAuthor: return std::nullopt;
      default: break;
    }
  }
  // Plan has refused a receiver who is the author removed, so this never meets the case above that
  // returns nothing.
  if (i == receiver && edit.kind == EditKind::RemoveAuthor) a.balance = receiverAfter;
  return a;
}

std::optional<EditedAuthor> EditPlan::AddedAuthor() const {
  if (edit.kind != EditKind::AddAuthor) return std::nullopt;
  // A new author starts with a balance of zero, the figure AddedJournalLine writes too.
  return EditedAuthor{edit.name, edit.share, Real6{}};
}

JournalAuthor EditPlan::JournalLine(size_t i, const RecordAuthor& before) const {
  JournalAuthor line;
  line.before = ExponentForm(before.balance.Value());
  // The line holds the balance before and, through Author, the name, share and balance after the
  // edit, so the journal cannot differ from what Author returns.
  if (std::optional<EditedAuthor> after = Author(i, before)) {
    line.name = after->name;
    line.share = ExponentForm(after->share.Value());
    line.after = ExponentForm(after->balance.Value());
  } else {
    // A removed author has no state afterwards: the name and share are the old ones, and the
    // balance after is not filled in.
    line.name = before.name;
    line.share = ExponentForm(before.share.Value());
  }
  return line;
}

JournalAuthor EditPlan::AddedJournalLine() const {
  JournalAuthor line;
  line.name = edit.name;
  line.share = ExponentForm(edit.share.Value());
  line.after = ExponentForm(0);
  return line;
}

// FieldOf finds these values again by key in EditInWords and NameBeforeEdit, so a key renamed here
// has to be renamed there.
std::vector<JournalField> EditPlan::JournalFields() const {
  std::vector<JournalField> f{{"edit", EditCommandName(edit.kind)}};
  switch (edit.kind) {
    case EditKind::Rename:
      f.push_back({"project-before", productBefore});
      f.push_back({"project-after", productAfter});
      break;
    case EditKind::SetPrice:
      f.push_back({"price-before", IntegerForm(priceBefore)});
      f.push_back({"price-after", IntegerForm(priceAfter)});
      break;
    case EditKind::RenameAuthor:
      // For an author already in the record this is the record's spelling, since Plan replaced the
      // name as typed.
      f.push_back({"name-before", edit.name});
      f.push_back({"name-after", edit.newName});
      break;
    case EditKind::AddAuthor:
      f.push_back({"name", edit.name});
      f.push_back({"share", ExponentForm(edit.share.Value())});
      break;
    case EditKind::RemoveAuthor:
      f.push_back({"name", edit.name});
      // The two fields are written together or not at all. EditInWords looks for "to" alone and
      // then reads "moved".
      if (edit.to) {
        f.push_back({"to", *edit.to});
        f.push_back({"moved", ExponentForm(targetBefore.balance.Value())});
      }
      break;
    case EditKind::SetShare:
      f.push_back({"name", edit.name});
      f.push_back({"share-before", ExponentForm(targetBefore.share.Value())});
      f.push_back({"share-after", ExponentForm(edit.share.Value())});
      break;
  }
  return f;
}

std::vector<std::pair<size_t, JournalAuthor>> EditPlan::TouchedLines() const {
  std::vector<std::pair<size_t, JournalAuthor>> lines;
  auto line = [&](size_t i, const EditedAuthor& a) {
    // The values before the edit are wrapped as a RecordAuthor, so JournalLine applies the edit to
    // them without the record being read again.
    lines.emplace_back(i, JournalLine(i, RecordAuthor{a.name, a.name.size(), a.share, a.balance}));
  };
  switch (edit.kind) {
    case EditKind::RenameAuthor:
    case EditKind::SetShare:
      line(target, targetBefore);
      break;
    case EditKind::RemoveAuthor:
      // Lines are kept in record order: with the target at 2, a receiver at 0 gives 0, 2 and one
      // at 3 gives 2, 3. None is excluded first, because it is no position.
      if (receiver != None && receiver < target) line(receiver, receiverBefore);
      line(target, targetBefore);
      if (receiver != None && receiver > target) line(receiver, receiverBefore);
      break;
    case EditKind::AddAuthor:
      // The new author goes behind the last one: with three authors the index is 3, written as
      // position 4.
      lines.emplace_back(authorsBefore, AddedJournalLine());
      break;
    case EditKind::Rename:
    case EditKind::SetPrice:
      break;
  }
  return lines;
}

std::vector<JournalField> EditPlan::ShapeFields() const {
  std::vector<JournalField> f{{"authors-before", std::to_string(authorsBefore)},
                              {"authors-after", std::to_string(AuthorsAfter())}};
  // Positions count from 1 and follow the order of TouchedLines, so indexes 0 and 2 give "1 3".
  std::string positions;
  for (const auto& [i, line] : TouchedLines()) {
    if (!positions.empty()) positions += ' ';
    positions += std::to_string(i + 1);
  }
  // Rename and set-price touch no author's line, so they get no such field.
  if (!positions.empty()) f.push_back({"positions", positions});
  return f;
}

std::vector<std::string> EditPlan::ChangeLines() const {
  std::vector<std::string> lines;
  switch (edit.kind) {
    case EditKind::Rename:
      lines.push_back("product: " + Quoted(productBefore) + " -> " + Quoted(productAfter));
      break;
    case EditKind::SetPrice:
      lines.push_back("price: " + IntegerForm(priceBefore) + " Kc -> " + IntegerForm(priceAfter) + " Kc");
      break;
    case EditKind::RenameAuthor:
      lines.push_back(AuthorNumber(target) + ": " + Quoted(edit.name) + " -> " + Quoted(edit.newName));
      break;
    case EditKind::AddAuthor:
      lines.push_back(AuthorNumber(authorsBefore) + " added: " + Quoted(edit.name) + ", share " +
                      Percent(edit.share) + ", balance " + Crowns(Real6{}));
      break;
    case EditKind::RemoveAuthor:
      // The numbers are those before the removal, the receiver's below included, although a
      // receiver behind the removed author moves up by one.
      lines.push_back(AuthorNumber(target) + " removed: " + Quoted(edit.name) + ", share " +
                      Percent(targetBefore.share) + ", balance " + Crowns(targetBefore.balance));
      if (edit.to)
        lines.push_back("balance of " + Quoted(*edit.to) + " (" + AuthorNumber(receiver) + "): " +
                        Crowns(receiverBefore.balance) + " -> " + Crowns(receiverAfter) + " (" +
                        Crowns(targetBefore.balance) + " from " + Quoted(edit.name) + ")");
      break;
    case EditKind::SetShare:
      lines.push_back("share of " + Quoted(edit.name) + " (" + AuthorNumber(target) +
                      "): " + Percent(targetBefore.share) + " -> " + Percent(edit.share));
      break;
  }
  return lines;
}

bool EditPlan::SharesOff() const {
  const bool sharesChange =
      edit.kind == EditKind::AddAuthor || edit.kind == EditKind::RemoveAuthor || edit.kind == EditKind::SetShare;
  // A rename or a new price does not report a sum that was already off. Removing a share of 40
  // from a sum of 100 leaves 60 and does.
  return sharesChange && !SharesSumToHundred(shareSumAfter);
}

// --- edits in the journal ---------------------------------------------------------

namespace {

// A missing key and an empty value both give an empty text; the first field wins when a key occurs
// twice.
std::string FieldOf(const JournalEvent& e, std::string_view key) {
  for (const auto& [k, v] : e.fields)
    if (k == key) return v;
  return {};
}

// A share or balance as the journal writes it (exponent form), for a person.
std::string StoredText(const std::string& text, bool crowns) {
  // Leading blanks are skipped before the number is parsed; a text of blanks alone counts as no
  // number.
  size_t a = text.find_first_not_of(' ');
  const std::optional<long double> x =
      a == std::string::npos ? std::nullopt : ParseRealWord(std::string_view(text).substr(a));
  const std::optional<Real6> r = x ? TryToReal6(*x) : std::nullopt;
  // What does not parse, or does not fit the stored format, is shown as it stands with its control
  // characters escaped, so that the reader still sees what the journal holds.
  if (!r) return EscapedText(text);
  return crowns ? Crowns(*r) : Percent(*r);
}

}  // namespace

std::string EditInWords(const JournalEvent& e, std::string (*name)(std::string_view)) {
  auto q = [&](std::string_view key) {
    const std::string text = FieldOf(e, key);
    // With a name function given, it alone decides how the name's bytes are shown; otherwise they
    // are taken as code page text.
    return name != nullptr ? std::string(1, '"').append(name(text)).append(1, '"') : Quoted(text);
  };
  // The blank is taken off again at the end when the word is none of those known, so such an edit
  // shows as its word alone.
  std::string words = EscapedText(e.edit) + " ";
  if (e.edit == "rename")
    words += q("project-before") + " -> " + q("project-after");
  else if (e.edit == "set-price")
    words += EscapedText(FieldOf(e, "price-before")) + " -> " + EscapedText(FieldOf(e, "price-after")) + " Kc";
  else if (e.edit == "rename-author")
    words += q("name-before") + " -> " + q("name-after");
  else if (e.edit == "add-author")
    words += q("name") + ", share " + StoredText(FieldOf(e, "share"), false);
  else if (e.edit == "remove-author") {
    words += q("name");
    if (!FieldOf(e, "to").empty()) words += ", balance " + StoredText(FieldOf(e, "moved"), true) + " to " + q("to");
  } else if (e.edit == "set-share")
    words += q("name") + ", " + StoredText(FieldOf(e, "share-before"), false) + " -> " +
             StoredText(FieldOf(e, "share-after"), false);
  else
    words.pop_back();
  return words;
}

std::string NameBeforeEdit(const JournalEvent& e, const std::string& nameAfter) {
  // Goes from the later name to the earlier: for a rename from A to B, B gives A and C stays C.
  // Applied from the newest event to the oldest, it follows an author through several renames.
  if (e.edit == "rename-author" && nameAfter == FieldOf(e, "name-after")) return FieldOf(e, "name-before");
  return nameAfter;
}
