// author-statement, authors and the --author of history and owed over a
// journal of two records that share an author (sales, a payout and an edit
// between them) and a record the journal never saw: the figures checked one
// by one against the journal's own values, against owed, and against hledger's
// balances of the books export --ledger writes; the PDF read back by pdftotext.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "commands/amounts.h"
#include "commands/command.h"
#include "commands/haler.h"
#include "commands/journal_events.h"
#include "commands/output.h"
#include "journal/journal.h"
#include "journal/statement_archive.h"
#include "numbers/number_forms.h"
#include "support/files.h"

namespace {

// The optional from TryToReal6 is dereferenced unchecked, so x has to lie within the range of the
// 6-byte real.
Real6 Stored(long double x) { return *TryToReal6(x); }
// The value passes through the 6-byte real before it becomes text, so a balance written with Exp
// into a record and into the journal carries the same rounding and agrees exactly.
std::string Exp(long double x) { return ExponentForm(Stored(x).Value()); }

struct Result {
  int status;
  std::string out, err;
};

// Runs the command inside the test process and collects both of its streams. An exception becomes
// status 2 with its message in err, so a test sees a failed command it can report instead of
// breaking off.
Result Command(CommandFunction f, std::vector<std::string> words) {
  Output out, err;
  CommandContext context{std::move(words), out, err};
  int status;
  try {
    status = f(context);
  } catch (const std::exception& e) {
    err.Line(e.what());
    status = 2;
  }
  return {status, out.Text(), err.Text()};
}

// The redirect folds the stderr of a single command into out; err is set just for a failed popen.
// The status comes from pclose and is a wait status, not the bare exit code, so compare it with 0
// and not with a particular exit code.
Result Tool(const std::string& command) {
  Result run{0, "", ""};
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return {-1, "", "popen failed"};
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) run.out.append(buffer, n);
  run.status = ::pclose(p);
  return run;
}

// The last three fields start empty because creations, sales and edits pay nothing out; the payout
// entry in SetUp sets paid, postage and forfeited by name.
JournalAuthor Author(const std::string& name, long double share, const std::string& before, const std::string& after) {
  return {name, Exp(share), before, after, "", "", ""};
}

// The names as the records hold them, in code page 437: á is A0h, í A1h.
const std::string Jan = "Jan Nov\xA0k", Eva = "Eva Mal\xA0", Petr = "Petr Dvorak";
// A hex escape swallows any hex digits that follow it. Here h, a hyphen and the closing quote
// follow, so the literal needs no break; a name with a letter from a to f in that place would.
const std::string Zdenka = "Zdenka R\xA1hov\xA0-Mal\xA0";
const long double JanHraShare = Stored(33.333L).Value(), PetrHraShare = Stored(66.667L).Value();
// HRA sells 12 pieces at 250, of which 230 a piece is shared out: 12 x 230 = 2760. The share and
// the credit are each rounded to the stored form, which is why 33.333 % ends just below 919.9908.
const long double JanHra = Stored(JanHraShare / 100 * 2760).Value();  // 919.9907999...
const long double PetrHra = Stored(PetrHraShare / 100 * 2760).Value();
const char* const StatementName = "2026-03-02T08-30-00Z-001 ATLAS.txt";

// ATLAS (Jan 60 %, Eva 40 %): created, 125 pieces, paid out, 10 pieces, then
// Eva removed with her balance to Jan. HRA (Jan 33.333 %, Petr): created, 12
// pieces. KNIHA: made by hand, never in the journal.
class AuthorStatement : public ::testing::Test {
 protected:
  // The records are written as they stand after the last entry, and the journal as the way there,
  // so the two have to agree: ATLAS shows 135 sold (125 + 10) and Jan alone with 1300. Whoever
  // changes an entry must change the record with it.
  void SetUp() override {
    WriteFileBytes("DISKY/ATLAS", CrLfLines({"Atlas", "150", "135", "", Jan, Exp(60), Exp(1300)}));
    WriteFileBytes("DISKY/HRA", CrLfLines({"Hra", "250", "12", "", Jan, Exp(33.333L), Exp(JanHra), "", Petr,
                                           Exp(66.667L), Exp(PetrHra)}));
    WriteFileBytes("DISKY/KNIHA", CrLfLines({"Kn\xA1ha", "300", "0", "", Zdenka, Exp(100), Exp(12.5)}));
    std::vector<JournalEntry> e(7);
    // An empty balance before marks an author the record did not have yet; the edit in e[6] uses
    // an empty balance after for one it has no longer.
    e[0] = {"create", "20260105T080000Z-1-1", "2026-01-05 09:00:00 +0100", "ATLAS",
            {{"digest-before", "none"}, {"project", "Atlas"}, {"price", "150"}, {"sold", "0"}},
            {Author(Jan, 60, "", "0"), Author(Eva, 40, "", "0")}};
    // 125 pieces x 130 are 16250, of which 60 % is 9750 and 40 % is 6500.
    e[1] = {"sale", "20260210T130000Z-1-2", "2026-02-10 14:00:00 +0100", "ATLAS",
            {{"pieces", "125"}, {"price", "150"}, {"sold-before", "0"}, {"sold-after", "125"}},
            {Author(Jan, 60, Exp(0), Exp(9750)), Author(Eva, 40, Exp(0), Exp(6500))}};
    e[2] = {"create", "20260215T080000Z-1-3", "2026-02-15 09:00:00 +0100", "HRA",
            {{"digest-before", "none"}, {"project", "Hra"}, {"price", "250"}, {"sold", "0"}},
            {Author(Jan, 33.333L, "", "0"), Author(Petr, 66.667L, "", "0")}};
    e[3] = {"sale", "20260220T080000Z-1-4", "2026-02-20 09:00:00 +0100", "HRA",
            {{"pieces", "12"}, {"price", "250"}, {"sold-before", "0"}, {"sold-after", "12"}},
            {Author(Jan, 33.333L, Exp(0), Exp(JanHra)), Author(Petr, 66.667L, Exp(0), Exp(PetrHra))}};
    // The payout brings both balances to zero: 9700 paid + 50 postage = 9750 for Jan, 6450 + 50 =
    // 6500 for Eva. The paid-total below leaves postage out: 9700 + 6450 = 16150.
    JournalAuthor jan = Author(Jan, 60, Exp(9750), Exp(0)), eva = Author(Eva, 40, Exp(6500), Exp(0));
    jan.paid = "9700", jan.postage = "50", jan.forfeited = "0";
    eva.paid = "6450", eva.postage = "50", eva.forfeited = "0";
    e[4] = {"payout", "20260302T083000Z-1-5", "2026-03-02 09:30:00 +0100", "ATLAS",
            {{"statement", StatementName}, {"project", "Atlas"}, {"price", "150"}, {"paid-total", "16150"}},
            {jan, eva}};
    // Balances start again from the 0 the payout left: 10 x 130 = 1300, split into 780 and 520.
    e[5] = {"sale", "20260320T080000Z-1-6", "2026-03-20 09:00:00 +0100", "ATLAS",
            {{"pieces", "10"}, {"price", "150"}, {"sold-before", "125"}, {"sold-after", "135"}},
            {Author(Jan, 60, Exp(0), Exp(780)), Author(Eva, 40, Exp(0), Exp(520))}};
    // Eva's 520 goes to Jan, 780 + 520 = 1300, the balance his record holds. Her share does not
    // move with it: Jan stays at 60 %.
    e[6] = {"edit", "20260401T080000Z-1-7", "2026-04-01 10:00:00 +0200", "ATLAS",
            {{"digest-before", "1"}, {"edit", "remove-author"}, {"name", Eva}, {"to", Jan}, {"moved", Exp(520)}},
            {Author(Jan, 60, Exp(780), Exp(1300)), Author(Eva, 40, Exp(520), "")}};
    std::string journal;
    for (const JournalEntry& entry : e) journal += EntryText(entry);
    // The returned failure tests true when something went wrong, so false means success.
    ASSERT_FALSE(EnsureDirectory(StatementsDirectory));
    WriteFileBytes(JournalPath, journal);
  }

  // hledger's balance of an account of the books on the morning of a day.
  std::string LedgerBalance(const std::string& account, const std::string& before) {
    // The books are exported at the first call and reused for the rest of the test, so a test that
    // changes records between two calls would still read the old books. Each test has its own
    // fixture and directory, and so its own export.
    if (!FileExists("books.journal")) WriteFileBytes("books.journal", Command(ExportCommand, {"--ledger"}).out);
    // The day given to -e is itself left out, so the balance is that of the end of the day before.
    // -E keeps accounts at zero in the list, -N drops the total, and tail cuts off the CSV
    // heading. The UTF-8 locale is there for the accented account names.
    const Result r = Tool("LANG=C.UTF-8 hledger -f books.journal balance '" + account + "' -e " + before +
                          " -N -E --depth 4 -O csv | tail -n +2 | tr -d '\"'");
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
  }

  // Being a member, it is built before SetUp runs, so the relative paths written there land inside
  // it.
  TemporaryWorkingDirectory dir;
};

// The line of the statement for one event: its date, its kind.
std::string LineOf(const std::string& text, const std::string& block, const std::string& date, const char* kind) {
  // The search is held between the record's heading and the next blank line, because two records
  // can have lines of the same date and kind. A line that is not there gives an empty string, in
  // which the caller's find then reports npos.
  const size_t start = text.find(block + "\n");
  // The date and kind go into the regex unescaped, so a caller may pass a pattern for the date.
  // Group 2 leaves out the line end that group 1 may have matched.
  const std::regex line("(^|\n)(" + date + " +" + kind + " [^\n]*)");
  std::smatch m;
  const std::string rest = text.substr(start == std::string::npos ? 0 : start);
  // The match results point into the searched string, so it needs a name and must live until m[2]
  // has been copied out.
  const std::string blockText = rest.substr(0, rest.find("\n\n"));
  return std::regex_search(blockText, m, line) ? m[2].str() : std::string();
}

// The rows of the totals table: a label, blanks, the amount.
void ExpectTotals(const std::string& text, const std::vector<std::pair<std::string, std::string>>& rows) {
  const size_t at = text.find("\nTotals across ");
  // A failed assertion leaves this helper but not the test that called it.
  ASSERT_NE(at, std::string::npos) << text;
  const std::string totals = text.substr(at);
  // A row has to fill its line from the label to the end, so "paid" is not satisfied by the row
  // "paid in 2026", nor an amount by the start of a longer one.
  for (const auto& [label, amount] : rows)
    EXPECT_TRUE(std::regex_search(totals, std::regex("\n" + label + " +" + amount + "(\n|$)")))
        << label << " " << amount << "\n" << totals;
}

TEST_F(AuthorStatement, EveryFigureIsTheJournals) {
  // Typed in small letters and without the accent, the name still has to find Jan Novák.
  const Result r = Command(AuthorStatementCommand, {"jan novak", "--year", "2026"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Each line against the entry it comes from: a sale's credit is the
  // balance after less before, a payout's figures are the entry's own.
  int checked = 0;
  ScanJournal(
      [&](const JournalEvent& e) {
        const std::string block = "DISKY/" + e.record + ": " + (e.record == "ATLAS" ? "Atlas" : "Hra");
        for (const JournalEventAuthor& a : e.authors) {
          // The journal's names are compared as code page 437 bytes, while the printed statement
          // is checked in UTF-8.
          if (a.name != Jan) continue;
          const Haler change = Haler::RoundedExtended(a.after.Value() - a.before.Value());
          std::string line;
          if (e.kind == JournalEvent::Kind::Sale) {
            line = LineOf(r.out, block, e.date, "sale");
            const int price = std::stoi(e.price);
            EXPECT_NE(line.find("  " + e.pieces + "  "), std::string::npos) << line;
            // The credit is shared out from the price less 20: 130 a piece for ATLAS, 230 for HRA.
            EXPECT_NE(line.find("  " + std::to_string(price - 20) + "  "), std::string::npos) << line;
            EXPECT_NE(line.find(ShortestDecimal(a.share) + " %"), std::string::npos) << line;
            EXPECT_NE(line.find("  " + change.Text()), std::string::npos) << line;
          } else if (e.kind == JournalEvent::Kind::Payout) {
            // Paid, postage and forfeited must stand side by side in this order, 9700.00, 50.00
            // and 0.00, with the number of blanks between them left open.
            line = LineOf(r.out, block, e.date, "payout");
            EXPECT_TRUE(std::regex_search(line, std::regex(" " + Haler::Crowns(a.paid).Text() + " +" +
                                                           Haler::Crowns(a.postage).Text() + " +0\\.00 ")))
                << line;
            EXPECT_NE(line.find("statement " + e.statement), std::string::npos) << line;
          } else if (e.kind == JournalEvent::Kind::Edit) {
            line = LineOf(r.out, block, e.date, "edit");
            EXPECT_NE(line.find("  " + change.Text() + "  "), std::string::npos) << line;
            EXPECT_NE(line.find("remove-author \"Eva Malá\", balance 520.00 Kc to \"Jan Novák\""), std::string::npos)
                << line;
          } else {
            // The create entries name Jan too but are not checked here, so they must not be
            // counted.
            continue;
          }
          ++checked;
        }
      },
      [](const JournalProblem&) { ADD_FAILURE(); });
  // Two ATLAS sales, one HRA sale, the payout and the edit make 5. Without this count a scan that
  // delivers no events would pass.
  EXPECT_EQ(checked, 5);
  EXPECT_NE(r.out.find("Statement for Jan Novák\nPeriod: 2026-01-01 to 2026-12-31\n"), std::string::npos) << r.out;
  // The totals from the exact sums: 9750 + 919.9907999... + 780 credited.
  ExpectTotals(r.out, {{"opening balance", "0.00"}, {"credited", "11449.99"}, {"paid", "9700.00"},
                       {"postage", "50.00"}, {"forfeited", "0.00"}, {"moved by edits and by hand", "520.00"},
                       {"closing balance", "2219.99"}, {"paid in 2026", "9700.00"}});
  EXPECT_EQ(r.out.find("KNIHA"), std::string::npos) << "not the author's record";

  // The same closing balances as the books, per record and in all; the same
  // paid as owed.
  EXPECT_EQ(LedgerBalance("liabilities:royalties:Jan Novák", "2027-01-01"),
            "liabilities:royalties:Jan Novák:ATLAS,-1300.00 CZK\nliabilities:royalties:Jan Novák:HRA,-919.99 CZK\n");
  // The books keep what is owed as a negative liability, so their -1300.00 appears here as
  // 1300.00.
  EXPECT_NE(LineOf(r.out, "DISKY/ATLAS: Atlas", "2026-12-31", "closing").find(" 1300.00"), std::string::npos);
  EXPECT_NE(LineOf(r.out, "DISKY/HRA: Hra", "2026-12-31", "closing").find(" 919.99"), std::string::npos);
  const Result owed = Command(OwedCommand, {"--author", "JAN NOVAK", "--from", "2026-01-01", "--to", "2026-12-31",
                                            "--csv"});
  EXPECT_EQ(owed.out, "author,records,owed,paid\r\nJan Novák,\"ATLAS, HRA\",2219.99,9700\r\n") << owed.err;
}

TEST_F(AuthorStatement, APeriodThatStartsAfterAPayout) {
  const Result r = Command(AuthorStatementCommand, {"Jan Novák", "--from", "2026-03-10", "--to", "2026-12-31"});
  ASSERT_EQ(r.status, 0) << r.err;
  // ATLAS opens at what the payout left, HRA at its sale; no payout in it.
  EXPECT_NE(LineOf(r.out, "DISKY/ATLAS: Atlas", "2026-03-10", "opening").find("0.00"), std::string::npos) << r.out;
  EXPECT_NE(LineOf(r.out, "DISKY/HRA: Hra", "2026-03-10", "opening").find(" 919.99"), std::string::npos) << r.out;
  // The word must be missing from the whole output, so a heading that used it would fail this
  // check as well.
  EXPECT_EQ(r.out.find("payout"), std::string::npos);
  // The February sales are already in the opening balance, which leaves the March sale and the
  // April edit: 919.99 + 780.00 + 520.00 = 2219.99.
  ExpectTotals(r.out, {{"opening balance", "919.99"}, {"credited", "780.00"}, {"paid", "0.00"},
                       {"moved by edits and by hand", "520.00"}, {"closing balance", "2219.99"}});
  // The books agree on the balance the period starts with.
  EXPECT_EQ(LedgerBalance("liabilities:royalties:Jan Novák", "2026-03-10"),
            "liabilities:royalties:Jan Novák:ATLAS,0\nliabilities:royalties:Jan Novák:HRA,-919.99 CZK\n");
}

TEST_F(AuthorStatement, AnAuthorOnlyFromAnOpeningBalance) {
  // KNIHA was never journalled: its balance is carried from before the journal.
  const Result r = Command(AuthorStatementCommand, {"Zdenka Rihova-Mala", "--from", "2026-01-01"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Statement for Zdenka Ríhová-Malá\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("DISKY/KNIHA: Kníha\n"), std::string::npos) << r.out;
  // The date is a pattern for the regex in LineOf and accepts any day of 2027.
  const std::string carried = LineOf(r.out, "DISKY/KNIHA: Kníha", "2027-[0-9-]+", "carried");
  EXPECT_NE(carried.find(" 12.50  the balance the journal first saw"), std::string::npos) << r.out;
  ExpectTotals(r.out, {{"opening balance", "12.50"}, {"closing balance", "12.50"}});
}

TEST_F(AuthorStatement, NamesNotFound) {
  // The typed name contains a known one in full and is still refused. Status 1 means the name was
  // not found; the option errors at the end of this test give 2.
  Result r = Command(AuthorStatementCommand, {"Jan Novak ml."});
  EXPECT_EQ(r.status, 1);
  // Eva is in none of the records by now, yet she is offered, because the journal still names her.
  EXPECT_EQ(r.err,
            "tvkplaty author-statement: DISKY/ has no author \"Jan Novak ml.\" (the nearest: \"Jan Novák\", \"Eva "
            "Malá\", \"Petr Dvorak\", \"Zdenka Ríhová-Malá\")\n");
  r = Command(HistoryCommand, {"--author", "petr dvorak", "--csv"});
  // Petr's credit is 66.667 % of 2760, 1840.0092, rounded to 1840.01. The create row leaves its
  // amounts empty instead of printing zeros.
  EXPECT_EQ(r.out,
            "time,record,event,pieces,paid,author,credit,payout,note\r\n"
            "2026-02-15 09:00:00,HRA,create,,,Petr Dvorak,,,\r\n"
            "2026-02-20 09:00:00,HRA,sale,12,,Petr Dvorak,1840.01,,\r\n")
      << r.err;
  EXPECT_EQ(Command(AuthorStatementCommand, {"Jan", "--year", "2026", "--to", "2026-05-01"}).status, 2);
  EXPECT_EQ(Command(AuthorStatementCommand, {"--all"}).status, 2) << "--all needs --dir";
}

// The amounts of a text, in order of their lines.
std::vector<std::string> Amounts(const std::string& text) {
  std::vector<std::string> found;
  // The lookahead refuses a third decimal, so a share such as 33.333 is not taken for an amount.
  const std::regex amount("-?[0-9]+\\.[0-9]{2}(?![0-9])");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), amount); it != std::sregex_iterator(); ++it)
    found.push_back(it->str());
  // Sorting makes the comparison independent of the order in which pdftotext reads the page.
  // Repeated amounts are kept, so a figure printed once too few still shows.
  std::sort(found.begin(), found.end());
  return found;
}

TEST_F(AuthorStatement, ThePdfHoldsTheFiguresOfTheText) {
  ASSERT_EQ(Tool("command -v pdftotext").status, 0) << "pdftotext is needed (tools/test.sh installs it)";
  const Result text = Command(AuthorStatementCommand, {"jan novak", "--year", "2026"});
  const Result pdf = Command(AuthorStatementCommand, {"jan novak", "--year", "2026", "--pdf", "jan.pdf"});
  ASSERT_EQ(pdf.status, 0) << pdf.err;
  EXPECT_EQ(pdf.out, "");
  const Result read = Tool("pdftotext -layout jan.pdf -");
  ASSERT_EQ(read.status, 0) << read.out;
  EXPECT_EQ(Amounts(read.out), Amounts(text.out)) << read.out;
  for (const char* words : {"Tivorka platy", "Statement for Jan Novák", "DISKY/ATLAS: Atlas", "remove-author",
                            "Credits per month (Kc)", "2026-02"})
    EXPECT_NE(read.out.find(words), std::string::npos) << words << "\n" << read.out;
}

TEST_F(AuthorStatement, EveryAuthorIntoADirectoryAndTheAuthorsList) {
  // Two names that make one file name, and a name that is no file name.
  WriteFileBytes("DISKY/ZLOM", CrLfLines({"Zlom", "100", "0", "", "A/B", Exp(50), Exp(1), "", "A_B", Exp(50),
                                          Exp(2), "", "..", Exp(0), Exp(0)}));
  const Result r = Command(AuthorStatementCommand, {"--all", "--from", "2026-01-01", "--dir", "out", "--pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  // A/B turns into A_B, a name another author already has, so one of the two gets " (2)". The
  // author ".." gets an underscore in front, which with the extension reads "_...pdf". Eva has
  // files too, from her events in the journal.
  EXPECT_EQ(DirectoryNames("out"),
            (std::vector<std::string>{"A_B (2).pdf", "A_B (2).txt", "A_B.pdf", "A_B.txt", "Eva Malá.pdf",
                                      "Eva Malá.txt", "Jan Novák.pdf", "Jan Novák.txt", "Petr Dvorak.pdf",
                                      "Petr Dvorak.txt", "Zdenka Ríhová-Malá.pdf", "Zdenka Ríhová-Malá.txt",
                                      "_...pdf", "_...txt"}));
  EXPECT_EQ(ReadFileBytes("out/Jan Novák.txt"), Command(AuthorStatementCommand, {"Jan Novák", "--from", "2026-01-01"}).out);

  // Eva has no row here, since the list goes by the authors the records hold now; Jan has one row
  // for each of his two records.
  const Result list = Command(AuthorsCommand, {"--csv"});
  ASSERT_EQ(list.status, 0) << list.err;
  // Owed now; paid in the current year (none: the payout was in 2026).
  EXPECT_EQ(list.out,
            "author,record,share,owed,paid\r\n"
            "..,ZLOM,0,0.00,0.00\r\n"
            "A/B,ZLOM,50,1.00,0.00\r\n"
            "A_B,ZLOM,50,2.00,0.00\r\n"
            "Jan Novák,ATLAS,60,1300.00,0.00\r\n"
            "Jan Novák,HRA,33.333,919.99,0.00\r\n"
            "Petr Dvorak,HRA,66.667,1840.01,0.00\r\n"
            "Zdenka Ríhová-Malá,KNIHA,100,12.50,0.00\r\n");
}

}  // namespace
