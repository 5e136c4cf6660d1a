// A journal of chained entries, damaged as one who wants to change the books
// would damage it: every damage ends in check's error at its line, and the
// commands that report money stop there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "commands/command.h"
#include "commands/output.h"
#include "journal/journal.h"
#include "journal/statement_archive.h"
#include "numbers/money.h"
#include "numbers/number_forms.h"
#include "support/files.h"

namespace {

// Builds a sound journal of four chained entries with its archived payout statement, then runs the
// commands in-process on damaged copies of both. The fixture writes the files through AppendEntry,
// reads the journal back and cuts it into entry texts with their line numbers, so a test makes
// damage by joining those texts in another order or with one altered. Check's findings are looked
// for in its standard output by file, line and wording, while the commands that report money put
// theirs in the error output. The figures depend on one another: the events, the record and the
// statement have to be changed together.
struct Result {
  int status;
  std::string out, err;
};

// Runs the command in this process. Both outputs are read after f has returned, so the result
// holds everything it wrote, and a failing expectation can print it.
Result Command(CommandFunction f, std::vector<std::string> words) {
  Output out, err;
  CommandContext context{std::move(words), out, err};
  const int status = f(context);
  return {status, out.Text(), err.Text()};
}

// Brings a figure to the precision the program stores, so that the expected text comes from the
// same value as the program's. The result is dereferenced unchecked: x must be a number that Real6
// can hold.
Real6 Stored(long double x) { return *TryToReal6(x); }
std::string Exp(long double x) { return ExponentForm(Stored(x).Value()); }

// The UTC time in the name agrees with the payout entry's id, 20260302T083000Z, and with its local
// time, 09:30:00 +0100.
const char* const Statement = "2026-03-02T08-30-00Z-001 ATLAS.txt";

// Puts the two digests in as the first fields; callers append their own after them. The caller
// also keeps the digests in sequence: one entry's digest-after is the next one's digest-before,
// from a1 to a4, with "none" before the creation.
JournalEntry Entry(const char* kind, const char* id, const char* when, const char* before, const char* after) {
  JournalEntry e;
  e.kind = kind;
  e.id = id;
  e.localTime = when;
  e.record = "ATLAS";
  e.fields.push_back({"digest-before", before});
  e.fields.push_back({"digest-after", after});
  return e;
}

// ATLAS made, 125 pieces sold at 150 Kc, paid out, 10 more sold: each entry
// as the program writes it, its figures from the money rules.
std::vector<JournalEntry> Events() {
  const long double jan = 60, eva = 40;
  std::vector<JournalEntry> events;
  JournalEntry create = Entry("create", "20260105T080000Z-7-1", "2026-01-05 09:00:00 +0100", "none", "00000000000000a1");
  create.fields.push_back({"project", "Atlas"});
  create.fields.push_back({"price", "150"});
  create.fields.push_back({"sold", "0"});
  // The author values are positional: name, share, balance before, balance after, then paid,
  // postage and forfeited. A creation has no balance before and pays nothing, so those stay empty.
  create.authors = {{"Jan Novak", Exp(jan), "", "0", "", "", ""}, {"Eva Mala", Exp(eva), "", "0", "", "", ""}};
  events.push_back(create);

  auto sale = [&](const char* id, const char* when, const char* before, const char* after, int pieces,
                  long double janBefore, long double evaBefore, int soldBefore) {
    JournalEntry e = Entry("sale", id, when, before, after);
    e.fields.push_back({"pieces", std::to_string(pieces)});
    e.fields.push_back({"price", "150"});
    e.fields.push_back({"sold-before", std::to_string(soldBefore)});
    e.fields.push_back({"sold-after", std::to_string(soldBefore + pieces)});
    // The net is worked out once for the sale and then divided by share. The shares and earlier
    // balances go through Stored first, so the credit starts from the stored values.
    const int64_t net = SaleNet(pieces, 150);
    e.authors.push_back({"Jan Novak", Exp(jan), Exp(janBefore), Exp(SaleBalance(Stored(jan), net, Stored(janBefore))),
                         "", "", ""});
    e.authors.push_back({"Eva Mala", Exp(eva), Exp(evaBefore), Exp(SaleBalance(Stored(eva), net, Stored(evaBefore))),
                         "", "", ""});
    return e;
  };
  events.push_back(sale("20260210T130000Z-7-2", "2026-02-10 14:00:00 +0100", "00000000000000a1", "00000000000000a2",
                        125, 0, 0, 0));
  JournalEntry payout = Entry("payout", "20260302T083000Z-7-3", "2026-03-02 09:30:00 +0100", "00000000000000a2",
                              "00000000000000a3");
  // The statement goes in front of the digests that Entry has already added, so it is the first
  // field of the payout.
  payout.fields.insert(payout.fields.begin(), {"statement", Statement});
  payout.fields.push_back({"project", "Atlas"});
  payout.fields.push_back({"price", "150"});
  payout.fields.push_back({"sold", "125"});
  int64_t total = 0;
  // The balances are what the first sale leaves: 60 and 40 percent of 16250 are 9750 and 6500. The
  // money rules then pay 9700 and 6450, which makes the total 16150, the figure in the statement's
  // last lines.
  for (auto [name, share, balance] : {std::tuple{"Jan Novak", jan, 9750.0L}, std::tuple{"Eva Mala", eva, 6500.0L}}) {
    const Payout p = PayoutOf(balance);
    payout.authors.push_back({name, Exp(share), Exp(balance), "0", IntegerForm(p.paid), IntegerForm(p.postage),
                              ExactDecimalForm(p.forfeited)});
    total += p.paid;
  }
  payout.fields.push_back({"paid-total", std::to_string(total)});
  events.push_back(payout);
  // Balances start from 0 again because the payout emptied them, but the sold count goes on from
  // 125 to 135.
  events.push_back(sale("20260405T080000Z-7-4", "2026-04-05 10:00:00 +0100", "00000000000000a3", "00000000000000a4",
                        10, 0, 0, 125));
  return events;
}

// The payout's statement, as the payout writes it.
const std::string StatementText =
    "Tivorka platy\r\n"
    "Dne: 2.3.2026 (Pondeli)\r\n"
    "Cas: 09:30:00\r\n"
    "======================================================\r\n"
    "Projekt: Atlas\r\n"
    "Cena/kus: 150,- Kc\r\n"
    "Prodano: 125 ks\r\n"
    "Hruby zisk: 18750,- Kc\r\n"
    "------------------------------------------------------\r\n"
    "Jmeno a prijmeni                 Podil          Prijem\r\n"
    "------------------------------------------------------\r\n"
    "Jan Novak                    60.000 %         9700 Kc\r\n"
    "Eva Mala                     40.000 %         6450 Kc\r\n"
    "------------------------------------------------------\r\n"
    "Celkem vyplaceno [bez postovneho]          16150,- Kc\r\n"
    "------------------------------------------------------";

// The statement with one text replaced by another.
std::string Edited(std::string_view from, std::string_view to) {
  // Replaces the first occurrence, so "150,- Kc" changes the price line and not the total 16150,-
  // Kc further down. The text sought must be in the statement: otherwise replace gets npos as its
  // position and throws.
  std::string text = StatementText;
  return text.replace(text.find(from), from.size(), to);
}

// The vectors entries and lines run in parallel: 0 is the creation, 1 the sale of 125 pieces, 2
// the payout and 3 the sale of 10. Tests pick their damage and the expected line by these indexes.
class JournalDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record agrees with the state after the last entry: 135 pieces sold, and balances of 780
    // and 520, which are 60 and 40 percent of 1300.
    WriteFileBytes("DISKY/ATLAS", CrLfLines({"Atlas", "150", "135", "", "Jan Novak", Exp(60), Exp(780), "",
                                             "Eva Mala", Exp(40), Exp(520)}));
    // A fatal failure here keeps the test body from running, so no test works on a half-written
    // journal.
    for (const JournalEntry& e : Events()) ASSERT_FALSE(AppendEntry(e));
    ASSERT_FALSE(EnsureDirectory(StatementsDirectory));
    WriteFileBytes(ArchivePath(Statement), StatementText);
    journal = ReadFileBytes(JournalPath);
    for (size_t at = journal.find("BEGIN\t"); at != std::string::npos; at = journal.find("BEGIN\t", at + 1)) {
      const size_t end = journal.find("\nEND\t", at);
      // The position in end is the LF before END, so the search starts one further on to find the
      // LF that closes the END line. The piece includes that LF, which lets entries be joined
      // again without separators.
      entries.push_back(journal.substr(at, journal.find('\n', end + 1) + 1 - at));
      lines.push_back(1 + static_cast<int>(std::count(journal.begin(), journal.begin() + static_cast<long>(at), '\n')));
    }
    header = journal.substr(0, journal.find("BEGIN\t"));
  }

  // The entry's text with its check made anew, as a forger would.
  static std::string Resealed(std::string entry) {
    // The body runs up to the END line and keeps its last LF. The count therefore takes in the
    // BEGIN line but not END, and the hash covers the same bytes. Entries that follow are left as
    // they were.
    const size_t end = entry.rfind("END\t");
    const std::string body = entry.substr(0, end);
    const int64_t count = std::count(body.begin(), body.end(), '\n');
    return body + "END\t" + std::to_string(count) + "\t" + HashHex(body) + "\n";
  }

  // Takes the hash from check's note on the journal now on disk. The marker is 18 characters long;
  // after it come the entry's id, a space and the 64 characters returned. Without the note the
  // result is empty.
  std::string Head() {
    const Result r = Command(CheckCommand, {});
    const size_t at = r.out.find(": note: the head: ");
    if (at == std::string::npos) return {};
    return r.out.substr(r.out.find(' ', at + 18) + 1, 64);
  }

  // Constructed before SetUp runs and anew for each test, so the relative paths below lead into a
  // directory of the test's own.
  TemporaryWorkingDirectory dir;
  std::string journal, header;
  std::vector<std::string> entries;
  std::vector<int> lines;
};

TEST_F(JournalDamage, TheWholeJournalIsProved) {
  const Result r = Command(CheckCommand, {});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("DISKY/.tvkplaty/journal:" + std::to_string(lines[3]) + ": note: the head: 20260405T080000Z-7-4 "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Command(CheckCommand, {"--head", Head()}).status, 0);
}

TEST_F(JournalDamage, EveryDamageIsAnErrorAtItsLine) {
  std::string forged = entries[2];
  // The tabs on both sides make this match a whole field, not digits within another figure. Jan's
  // payment changes while paid-total stays 16150.
  forged.replace(forged.find("\t9700\t"), 6, "\t19700\t");  // paid more than the balance
  // Has to be taken while the whole journal is still on disk; the journal is removed further down.
  const std::string head = Head();
  std::string lastForged = entries[3];
  // The credits stay those of 10 pieces, so the entry contradicts itself even when its seal is
  // made anew.
  lastForged.replace(lastForged.find("pieces\t10"), 9, "pieces\t11");
  const std::string whole = header + entries[0] + entries[1] + entries[2] + entries[3];
  const std::string copy = ArchivePath("2026-03-02T08-30-00Z-002 ATLAS.txt");
  // A second payout, chained as the program chains it, naming the first one's statement.
  std::vector<JournalEntry> events = Events();
  // The new id and time make this a different entry from the first payout, so what remains to be
  // found is the statement they share. It is written through AppendEntry because joining texts
  // would not give it a link to the last entry.
  JournalEntry again = events[2];
  again.id = "20260406T080000Z-7-5";
  again.localTime = "2026-04-06 10:00:00 +0200";
  events.push_back(again);
  (void)std::remove(JournalPath);
  for (const JournalEntry& e : events) ASSERT_FALSE(AppendEntry(e));
  const std::string twice = ReadFileBytes(JournalPath);
  const auto againAt = twice.begin() + static_cast<long>(twice.rfind("BEGIN\t"));
  const int againLine = 1 + static_cast<int>(std::count(twice.begin(), againAt, '\n'));
  // The defaulted members describe an untouched archive and an error in the journal, so a case
  // names them only when it differs.
  struct Case {
    const char* damage;
    std::string journal;
    int line;               // check's error there (0: the file named in where)
    std::vector<std::string> words;
    std::string says;
    std::string statement = StatementText;  // the archived statement ("" none)
    std::string where = "DISKY/.tvkplaty/journal";
    std::string copy = "";  // a second file in the archive
  };
  // The expected line is where the offending entry stands in the damaged text. With the sale
  // deleted, the payout moves up to lines[1]; with the payout put in twice, its second copy begins
  // at lines[3], where the last sale used to be.
  const std::vector<Case> cases = {
      {"a payout entry put in twice", header + entries[0] + entries[1] + entries[2] + entries[2] + entries[3],
       lines[3], {}, "a second copy of the entry"},
      {"a sale entry deleted", header + entries[0] + entries[2] + entries[3], lines[1], {}, "does not follow"},
      {"two entries swapped", header + entries[0] + entries[2] + entries[1] + entries[3], lines[1], {},
       "does not follow"},
      {"a payout forged and sealed anew", header + entries[0] + entries[1] + Resealed(forged) + entries[3], lines[2],
       {}, "the money rules pay 9700 Kc"},
      {"the last entry forged and sealed anew", header + entries[0] + entries[1] + entries[2] + Resealed(lastForged),
       lines[3], {}, "the credit of \"Jan Novak\" is not what 11 pieces"},
      {"the tail cut at an entry boundary", header + entries[0] + entries[1], lines[1], {"--head", head},
       "is not in the journal"},
      {"the head changed after --head", header + entries[0] + entries[1] + entries[2] + Resealed(lastForged),
       lines[3], {"--head", head}, "is not in the journal"},
      {"a statement's author line edited", whole, lines[2], {},
       "\"2026-03-02T08-30-00Z-001 ATLAS.txt\" line 12 for \"Jan Novak\" is \"Jan Novak                    60.000 %"
       "         9800 Kc\", the payout's entry makes it \"Jan Novak                    60.000 %         9700 Kc\"",
       Edited("9700 Kc", "9800 Kc")},
      {"a statement's author line deleted", whole, lines[2], {},
       "has 1 author lines, the payout paid 2 authors: the line of \"Eva Mala\" is missing",
       Edited("Eva Mala                     40.000 %         6450 Kc\r\n", "")},
      {"a statement's author line added", whole, lines[2], {}, "has 3 author lines, the payout paid 2 authors",
       Edited("Eva Mala", "Petr Kral                    10.000 %         1000 Kc\r\nEva Mala")},
      {"a statement's price edited", whole, lines[2], {},
       "line 6 is \"Cena/kus: 160,- Kc\", the payout's entry makes it \"Cena/kus: 150,- Kc\"",
       Edited("150,- Kc", "160,- Kc")},
      {"a statement's total edited", whole, lines[2], {}, "says it paid 16250 Kc, the payout 16150 Kc",
       Edited("16150,- Kc", "16250,- Kc")},
      {"a statement cut short", whole, lines[2], {}, "ends after its authors' lines, without its total",
       StatementText.substr(0, StatementText.find("Eva Mala"))},
      {"a statement missing from the archive", whole, lines[2], {}, "which is missing from", ""},
      {"a statement archived twice", whole, 0, {},
       "a second copy of the statement \"2026-03-02T08-30-00Z-001 ATLAS.txt\" of the payout at line " +
           std::to_string(lines[2]),
       StatementText, "DISKY/.tvkplaty/statements/2026-03-02T08-30-00Z-002 ATLAS.txt", StatementText},
      {"a statement named by two payouts", twice, againLine, {},
       "the statement \"2026-03-02T08-30-00Z-001 ATLAS.txt\" is named by two payouts (the other at line"},
  };
  for (const Case& c : cases) {
    // The cases share one directory, so the journal, statement and copy are set afresh for each.
    // Removing both archive files first is what makes an empty text mean a missing file, and keeps
    // one case's copy out of the next.
    WriteFileBytes(JournalPath, c.journal);
    (void)std::remove(ArchivePath(Statement).c_str());
    (void)std::remove(copy.c_str());
    if (!c.statement.empty()) WriteFileBytes(ArchivePath(Statement), c.statement);
    if (!c.copy.empty()) WriteFileBytes(copy, c.copy);
    const Result r = Command(CheckCommand, c.words);
    EXPECT_EQ(r.status, 1) << c.damage << "\n" << r.out;
    const std::string at = c.where + (c.line > 0 ? ":" + std::to_string(c.line) : "") + ": error: ";
    const size_t found = r.out.find(at);
    ASSERT_NE(found, std::string::npos) << c.damage << "\n" << r.out;
    // The search starts at the error found but runs to the end of the output, so the wording may
    // belong to a later error. With the last entry forged and --head given, the first error at
    // that line need not be the one about the head.
    EXPECT_NE(r.out.find(c.says, found), std::string::npos) << c.damage << "\n" << r.out;
  }
}

// The commands that report money stop at the journal's first error, with its
// line; given --damaged-ok they report without what is damaged and name it.
TEST_F(JournalDamage, ReadersStopAtTheFirstError) {
  WriteFileBytes(JournalPath, header + entries[0] + entries[1] + entries[2] + entries[2] + entries[3]);
  const std::string at = "DISKY/.tvkplaty/journal:" + std::to_string(lines[3]) + ": error: a second copy";
  for (const CommandEntry* f : {&HistoryCommand, &OwedCommand, &ExportCommand, &AuthorsCommand}) {
    // Export is asked for the ledger; the other three run without arguments.
    const Result stopped =
        Command(*f, f == &ExportCommand ? std::vector<std::string>{"--ledger"} : std::vector<std::string>{});
    EXPECT_EQ(stopped.status, 1);
    EXPECT_NE(stopped.err.find(at), std::string::npos) << stopped.err;
    EXPECT_NE(stopped.err.find("run tvkplaty check"), std::string::npos) << stopped.err;
  }
  // The dates take in the whole year of the events. Counting the repeated payout would give 32300,
  // twice 16150, so that figure must be absent, and the error output must still name the entry
  // left out.
  const Result owed = Command(OwedCommand, {"--damaged-ok", "--from", "2026-01-01", "--to", "2026-12-31"});
  EXPECT_EQ(owed.status, 0) << owed.err;
  EXPECT_NE(owed.out.find("16150"), std::string::npos) << owed.out;  // paid once, not twice
  EXPECT_EQ(owed.out.find("32300"), std::string::npos) << owed.out;
  EXPECT_NE(owed.err.find("line " + std::to_string(lines[3]) + ": a second copy"), std::string::npos) << owed.err;
}

}  // namespace
