// history, owed, statements and export --ledger over a records directory with
// a journal, a statement archive, a record the journal never saw and a record
// changed by hand since; the books checked by the real hledger and ledger.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/command.h"
#include "commands/haler.h"
#include "commands/output.h"
#include "journal/journal.h"
#include "numbers/number_forms.h"
#include "journal/statement_archive.h"
#include "support/files.h"

namespace {

// Dereferences the conversion's result unchecked, so x must fit a Real6. Expected figures pass
// through here to carry the same 40-bit rounding as values read from a record.
Real6 Stored(long double x) { return *TryToReal6(x); }
// Rounds to Real6 first, then writes 15 significant digits with a place for the sign, so 25 gives
// " 2.50000000000000E+0001".
std::string Exp(long double x) { return ExponentForm(Stored(x).Value()); }

// Shared by the commands run in process and the shell tools. For a tool err stays empty unless
// popen fails, since its messages are joined into out.
struct Result {
  int status;
  std::string out, err;
};

// Runs a command in process and turns a thrown std::exception into status 2 with its message on
// err, so a test sees a status and text whether the command returns or throws.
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

// The last three fields are what a payout pays, keeps as postage and forfeits. They stay empty for
// create and sale entries; the payout entry fills them in afterwards.
JournalAuthor Author(const char* name, long double share, const std::string& before, const std::string& after) {
  return {name, Exp(share), before, after, "", "", ""};
}

const long double DvaShare = Stored(33.333L).Value();
// 260 is the net of the sale: 2 pieces times the price 150 less 20. The stored share is divided by
// 100 before multiplying and the result is rounded once, because another order can change the last
// digits. DvaShare must be defined first, as these constants are initialised in order.
const long double DvaAfterSale = Stored(DvaShare / 100 * 260).Value();  // 86.6657999999588...
// The time in the name is UTC, so 08-07-03Z matches the payout entry's 09:07:03 +0100.
const char* const StatementName = "2026-03-05T08-07-03Z-001 ATLAS.txt";

// ATLAS: created, 2 pieces sold, paid out, then one balance changed by hand.
// HRA: made by hand, never in the journal. "A:B;C": a record whose names the
// books must map.
class Commands : public ::testing::Test {
 protected:
  // Runs before each test. Many expected figures below depend on these exact balances, so a change
  // here moves the owed table and both sets of books.
  void SetUp() override {
    // The journal leaves both authors at 0 after the payout, but here Autor Dva holds 5.125. That
    // gap is what the exported books must explain with an adjustment.
    WriteFileBytes("DISKY/ATLAS", CrLfLines({"Atlas", "150", "2", "", "Autor Jedna", Exp(25), "0", "", "Autor Dva",
                                             Exp(33.333L), Exp(5.125L)}));
    // Autor Dva appears here too, with a debt of 35, so sums per author must cross records and
    // cope with a negative balance.
    WriteFileBytes("DISKY/HRA", CrLfLines({"Hra", "250", "120", "", "Jan Novak", Exp(60), "16560.7", "", "Autor Dva",
                                           Exp(40), "-35"}));
    // The author's name has leading, doubled and inner spaces, a colon and a semicolon. The
    // balance 0.125 is a tie at the second decimal and must come out as 0.13.
    WriteFileBytes("DISKY/A:B;C", CrLfLines({"x", "30", "0", "", "  Eva:  Mala ;", Exp(100), "0.125"}));

    std::vector<JournalEntry> entries(3);
    entries[0] = {"create", "20260301T090000Z-1-1", "2026-03-01 10:00:00 +0100", "ATLAS",
                  {{"digest-before", "none"}, {"project", "Atlas"}, {"price", "150"}, {"sold", "0"}},
                  {Author("Autor Jedna", 25, "", "0"), Author("Autor Dva", 33.333L, "", "0")}};
    // Of the net 260, a share of 25 credits 65 and a share of 33.333 about 86.67, which makes the
    // 151.67 shown by the history.
    entries[1] = {"sale", "20260302T090000Z-1-2", "2026-03-02 10:00:00 +0100", "ATLAS",
                  {{"pieces", "2"}, {"price", "150"}, {"sold-before", "0"}, {"sold-after", "2"}},
                  {Author("Autor Jedna", 25, Exp(0), Exp(65)), Author("Autor Dva", 33.333L, Exp(0), Exp(DvaAfterSale))}};
    // A balance of 65 is in the lowest postage tier, so 10 is kept and 55 paid, with no fraction
    // to forfeit.
    JournalAuthor jedna = Author("Autor Jedna", 25, Exp(65), "0");
    jedna.paid = "55", jedna.postage = "10", jedna.forfeited = "0";
    JournalAuthor dva = Author("Autor Dva", 33.333L, Exp(DvaAfterSale), "0");
    // Of 86.6658 the 86 whole crowns split into 76 paid and 10 postage. The fraction is written in
    // exact form so that the three parts add up to the balance before; 55 and 76 make the
    // paid-total of 131.
    dva.paid = "76", dva.postage = "10", dva.forfeited = ExactDecimalForm(DvaAfterSale - 86);
    entries[2] = {"payout", "20260305T080703Z-1-3", "2026-03-05 09:07:03 +0100", "ATLAS",
                  {{"statement", StatementName}, {"price", "150"}, {"sold", "2"}, {"paid-total", "131"}},
                  {jedna, dva}};
    std::string journal = "# journal\n";
    for (const JournalEntry& e : entries) journal += EntryText(e);
    // A false result means success. If this fails, SetUp ends here and the test body is not run.
    ASSERT_FALSE(EnsureDirectory(StatementsDirectory));
    WriteFileBytes(JournalPath, journal);
    // Holds a single-byte accented letter, CR LF line ends and no final line end, so that show has
    // something to convert while reprint must keep the bytes.
    WriteFileBytes(ArchivePath(StatementName),
                   "Tivorka platy\r\nProjekt: Atlas\r\nAutor Dva\x81\r\n"
                   "Celkem vyplaceno [bez postovneho]          131,- Kc\r\n------");
  }
  // Constructed before SetUp and destroyed after the test, so it covers all the relative paths
  // used by the fixture, the commands and the shell tools.
  TemporaryWorkingDirectory dir;
};

TEST_F(Commands, HistoryListsTheEventsOldestFirst) {
  const Result all = Command(HistoryCommand, {});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out,
            "WHEN                 EVENT        PIECES          AMOUNT  RECORD / AUTHOR\n"
            "2026-03-01 10:00:00  create                               DISKY/ATLAS\n"
            "                                                            Autor Jedna\n"
            "                                                            Autor Dva\n"
            "2026-03-02 10:00:00  sale              2          151.67  DISKY/ATLAS\n"
            "                                                   65.00    Autor Jedna\n"
            "                                                   86.67    Autor Dva\n"
            "2026-03-05 09:07:03  payout                       131.00  DISKY/ATLAS (statement " +
                std::string(StatementName) +
                ")\n"
                "                                                   55.00    Autor Jedna\n"
                "                                                   76.00    Autor Dva\n");
  // Both bounds are inclusive: the same day as --from and --to still finds that day's sale. The
  // record is given with its folder here and without it below.
  const Result csv = Command(HistoryCommand, {"--csv", "--from", "2026-03-02", "--to", "2026-03-02", "DISKY/ATLAS"});
  EXPECT_EQ(csv.out,
            "time,record,event,pieces,paid,author,credit,payout,note\r\n"
            "2026-03-02 10:00:00,ATLAS,sale,2,,Autor Jedna,65.00,,\r\n"
            "2026-03-02 10:00:00,ATLAS,sale,2,,Autor Dva,86.67,,\r\n");
  // HRA exists as a record but has no journal entry, which gives the bare heading and not an
  // error.
  EXPECT_EQ(Command(HistoryCommand, {"HRA"}).out,
            "WHEN                 EVENT        PIECES          AMOUNT  RECORD / AUTHOR\n");
  // A date without its leading zeros is a usage error, and so is a record name that climbs out of
  // the folder.
  EXPECT_EQ(Command(HistoryCommand, {"--from", "2026-3-1"}).status, 2);
  EXPECT_EQ(Command(HistoryCommand, {"../ATLAS"}).status, 2);
}

TEST_F(Commands, HistorySkipsADamagedEntryAndATornTail) {
  std::string journal = ReadFileBytes(JournalPath);
  // The search for the name starts at the sale, because the create entry before it holds the same
  // name and must stay intact.
  const size_t second = journal.find("BEGIN\tsale");
  journal[journal.find("Autor Jedna", second)] = 'X';  // its check no longer agrees
  journal += "BEGIN\tsale\t20260306T080703Z-1-4\t2026-03-06 09:07:03 +0100\tATLAS\npieces\t9";  // torn
  WriteFileBytes(JournalPath, journal);
  EXPECT_EQ(Command(HistoryCommand, {"--csv"}).status, 1);  // stopped at the damaged entry
  // Reading must resume after the damaged entry, which the payout shows. Both the damaged and the
  // torn entry are sales, so the absence of ",sale," covers the two at once.
  const Result run = Command(HistoryCommand, {"--csv", "--damaged-ok"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.find(",sale,"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(",payout,"), std::string::npos);
  EXPECT_NE(run.err.find("a damaged entry is left out"), std::string::npos) << run.err;
}

// Each balance is rounded before it is added. Autor Dva's exact sum of -29.875 would round to
// -29.88, while 5.13 - 35 gives -29.87; likewise the total is 16530.96 and not 16530.95.
TEST_F(Commands, OwedSumsTheRoundedBalancesAndThePayoutsOfThePeriod) {
  const Result run = Command(OwedCommand, {"--from", "2026-01-01", "--to", "2026-12-31"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The names as written; the sums in haler: 5.13 (5.125 away from zero) - 35.
  EXPECT_EQ(run.out,
            "AUTHOR          RECORDS         OWED  PAID 2026-01-01..2026-12-31\n"
            "  Eva:  Mala ;  A:B;C           0.13                            0\n"
            "Autor Dva       ATLAS, HRA    -29.87                           76\n"
            "Autor Jedna     ATLAS           0.00                           55\n"
            "Jan Novak       HRA         16560.70                            0\n"
            "TOTAL                       16530.96                          131\n");
  // The period starts the day after the payout, so paid drops to 0. What is owed stays, since it
  // comes from the records as they are now and not from the period.
  const Result later = Command(OwedCommand, {"--csv", "--from", "2026-03-06"});
  EXPECT_EQ(later.out.substr(0, later.out.find('\n') + 1), "author,records,owed,paid\r\n");
  // The list of records contains a comma, so the CSV field has to be quoted.
  EXPECT_NE(later.out.find("Autor Dva,\"ATLAS, HRA\",-29.87,0\r\n"), std::string::npos) << later.out;
}

TEST_F(Commands, StatementsListShowAndReprint) {
  const Result list = Command(StatementsCommand, {});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find(std::string(StatementName) + "  "), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("  ATLAS    131\n"), std::string::npos) << list.out;

  // The name is accepted without its .txt ending here and with it in the reprint below.
  const Result show = Command(StatementsCommand, {"show", "2026-03-05T08-07-03Z-001 ATLAS"});
  EXPECT_EQ(show.status, 0) << show.err;
  // For the screen the byte 0x81 becomes ü, CR LF becomes a plain line feed, and the missing last
  // line end is added.
  EXPECT_EQ(show.out,
            "Tivorka platy\nProjekt: Atlas\nAutor Dvaü\nCelkem vyplaceno [bez postovneho]          131,- Kc\n------\n");

  // Checked first, so that the file found afterwards can only come from the reprint.
  EXPECT_FALSE(FileExists(PrintFilePath));
  const Result reprint = Command(StatementsCommand, {"reprint", StatementName});
  EXPECT_EQ(reprint.status, 0) << reprint.err;
  EXPECT_EQ(ReadFileBytes(PrintFilePath), ReadFileBytes(ArchivePath(StatementName)));

  // A statement that does not exist gives 1, an unknown subcommand 2.
  EXPECT_EQ(Command(StatementsCommand, {"show", "nothing"}).status, 1);
  EXPECT_EQ(Command(StatementsCommand, {"print", StatementName}).status, 2);
}

// The output of a tool, and its exit status.
Result Tool(const std::string& command) {
  Result run{0, "", ""};
  // The redirection is added at the end of the line, so in a chain joined by && it applies to the
  // last command.
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return {-1, "", "popen failed"};
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) run.out.append(buffer, n);
  // This is the wait status and not the bare exit code: an exit code of 1 reads as 256 on Linux.
  // Compare it with 0 only. The pipe is read to its end first, so the tool can finish writing.
  run.status = ::pclose(p);
  return run;
}

TEST_F(Commands, TheBooksPassHledgerAndLedgerAndSumToTheRecords) {
  // A missing tool fails the test instead of skipping it.
  ASSERT_EQ(Tool("command -v hledger && command -v ledger").status, 0)
      << "hledger and ledger are needed (tools/test.sh installs them)";
  const Result books = Command(ExportCommand, {"--ledger"});
  ASSERT_EQ(books.status, 0) << books.err;
  WriteFileBytes("books.journal", books.out);
  // HRA has balances but no entries to explain them, so the books must open with them.
  EXPECT_NE(books.out.find("Opening balances DISKY/HRA"), std::string::npos);
  EXPECT_NE(books.out.find("Adjustment DISKY/ATLAS: balances changed outside the program"), std::string::npos);

  // Account names contain characters outside ASCII, which hledger decodes by the locale.
  const std::string env = "LANG=C.UTF-8 ";
  const Result check = Tool(env + "hledger -f books.journal check --strict");
  EXPECT_EQ(check.status, 0) << check.out << books.out;
  const Result ledger = Tool("ledger -f books.journal balance");
  EXPECT_EQ(ledger.status, 0) << ledger.out;
  // Matches both "Error" and "error" in the joined output, in case a message comes with exit
  // status 0.
  EXPECT_EQ(ledger.out.find("rror"), std::string::npos) << ledger.out;

  // Per author, as hledger adds up the author's accounts.
  const Result balances = Tool(env + "hledger -f books.journal balance liabilities:royalties --depth 3 -N -E -O csv");
  // Depth 3 stops at the author and folds the accounts per record beneath. -E keeps accounts at
  // zero, which Autor Jedna's row needs, and -N leaves out the total.
  ASSERT_EQ(balances.status, 0) << balances.out;
  std::map<std::string, std::string> byAuthor;
  std::istringstream lines(balances.out);
  std::string line;
  while (std::getline(lines, line)) {
    // "liabilities:royalties:Autor Dva","-29.87 CZK"
    const size_t comma = line.find("\",\"");
    if (line.rfind("\"liabilities:royalties:", 0) != 0 || comma == std::string::npos) continue;
    // 23 is the length of the opening quote and "liabilities:royalties:". The amount then starts 3
    // past the found position, after the quote, comma and quote, and stops before the closing
    // quote.
    const std::string author = line.substr(23, comma - 23);
    std::string amount = line.substr(comma + 3, line.size() - comma - 4);
    // Cuts off the currency; a zero comes without one and is kept as "0".
    if (const size_t space = amount.find(' '); space != std::string::npos) amount.resize(space);
    byAuthor[author] = amount;
  }
  // Liabilities carry the opposite sign to the records: money owed to an author is negative and an
  // author's debt positive. A colon would split the account and two spaces would end its name, so
  // the books put look-alike characters in their place.
  const std::map<std::string, std::string> expected = {
      {"Autor Dva", (-(Haler::Rounded(Stored(5.125L)) + Haler::Crowns(-35))).Text()},  // 29.87
      {"Autor Jedna", "0"},
      {"Jan Novak", "-16560.70"},
      {"␣␣Eva： ␣Mala ；", "-0.13"},
  };
  EXPECT_EQ(byAuthor, expected) << balances.out;
}

}  // namespace

// Every transaction carries its entry's id, the same at every run; books
// that go on --since the last entry of earlier ones add up with them; the
// same books for beancount pass bean-check with each author's balance the
// records' (in beancount's names).
TEST_F(Commands, BooksGoOnFromAnEntryAndPassBeanCheck) {
  ASSERT_EQ(Tool("command -v hledger && command -v ledger && command -v bean-check && command -v bean-query").status,
            0)
      << "hledger, ledger and beancount are needed (tools/test.sh installs them)";
  // Taken before the journal and record are changed, as the yardstick for the books built in two
  // steps below.
  const Result books = Command(ExportCommand, {"--ledger"});
  ASSERT_EQ(books.status, 0) << books.err;
  // The opening entry is matched from its closing bracket on, as its id does not come from an
  // entry in the journal.
  for (const char* coded : {"2026-03-02 (20260302T090000Z-1-2) Sale DISKY/ATLAS",
                            "2026-03-05 (20260305T080703Z-1-3) Payout DISKY/ATLAS",
                            ") Opening balances DISKY/HRA"})
    EXPECT_NE(books.out.find(coded), std::string::npos) << coded << "\n" << books.out;

  // The books of the journal up to the sale, when ATLAS held what the sale left ...
  const std::string journal = ReadFileBytes(JournalPath), atlas = ReadFileBytes("DISKY/ATLAS");
  const size_t payout = journal.find("BEGIN\tpayout");
  // Leaves just the create and sale entries. The record is set back to match them, otherwise the
  // first books would contain an adjustment that the later ones know nothing of.
  WriteFileBytes(JournalPath, journal.substr(0, payout));
  WriteFileBytes("DISKY/ATLAS", CrLfLines({"Atlas", "150", "2", "", "Autor Jedna", Exp(25), Exp(65), "", "Autor Dva",
                                           Exp(33.333L), Exp(DvaAfterSale)}));
  const Result first = Command(ExportCommand, {"--ledger"});
  ASSERT_EQ(first.status, 0) << first.err;
  // ... then what followed it, added.
  WriteFileBytes(JournalPath, journal);
  WriteFileBytes("DISKY/ATLAS", atlas);
  // Starts after the named entry, so the sale is not repeated. Opening balances must be absent as
  // well, or appending would count them twice.
  const Result next = Command(ExportCommand, {"--ledger", "--since", "20260302T090000Z-1-2"});
  ASSERT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.out.find("Sale DISKY/ATLAS"), std::string::npos) << next.out;
  EXPECT_EQ(next.out.find("Opening balances"), std::string::npos) << next.out;
  EXPECT_NE(next.out.find("Payout DISKY/ATLAS"), std::string::npos) << next.out;
  WriteFileBytes("appended.journal", first.out + next.out);
  const std::string env = "LANG=C.UTF-8 ";
  const Result check = Tool(env + "hledger -f appended.journal check -s");
  EXPECT_EQ(check.status, 0) << check.out << first.out << next.out;
  const Result whole = Tool(env + "hledger -f appended.journal balance liabilities:royalties --depth 3 -N -E");
  WriteFileBytes("books.journal", books.out);
  // Both reports are compared as whole text, so an extra, missing or differing account in either
  // fails.
  EXPECT_EQ(whole.out, Tool(env + "hledger -f books.journal balance liabilities:royalties --depth 3 -N -E").out);
  EXPECT_NE(Command(ExportCommand, {"--ledger", "--since", "no-such-entry"}).status, 0);

  const Result bean = Command(ExportCommand, {"--beancount"});
  ASSERT_EQ(bean.status, 0) << bean.err;
  WriteFileBytes("books.beancount", bean.out);
  const Result beanCheck = Tool(env + "bean-check books.beancount");
  EXPECT_EQ(beanCheck.status, 0) << beanCheck.out << bean.out;
  EXPECT_NE(bean.out.find("entry: \"20260305T080703Z-1-3\""), std::string::npos);
  const Result sums = Tool(env + "bean-query -f csv books.beancount \"SELECT account, sum(number) AS n WHERE account "
                                 "~ '^Liabilities' GROUP BY account ORDER BY account\"");
  ASSERT_EQ(sums.status, 0) << sums.out;
  // The query gives a row per author and record, so the rows are added up here. Autor Dva's -5.13
  // for ATLAS and 35 for HRA make 29.87.
  std::map<std::string, Haler> byAuthor;
  std::istringstream lines(sums.out);
  std::string line;
  while (std::getline(lines, line)) {
    // Liabilities:Royalties:Autor-Dva:ATLAS,-5.13
    if (line.rfind("Liabilities:Royalties:", 0) != 0) continue;
    // 22 is the length of "Liabilities:Royalties:". The next colon ends the author's name, and the
    // last comma precedes the amount.
    const size_t colon = line.find(':', 22), comma = line.rfind(',');
    std::string amount = line.substr(comma + 1);
    while (!amount.empty() && (amount.back() == '\r' || amount.back() == ' ')) amount.pop_back();
    amount.erase(0, amount.find_first_not_of(' '));
    // The sign is taken off before parsing, because the whole part of "-0.13" would read as 0 and
    // lose it.
    const bool negative = amount[0] == '-';
    const std::string digits = amount.substr(negative ? 1 : 0);
    const size_t point = digits.find('.');
    int64_t halers = std::stoll(digits.substr(0, point)) * 100;
    // Pads the decimals to two places, so "5.1" counts 10 haler and not 1; digits after the second
    // are dropped.
    if (point != std::string::npos) halers += std::stoll((digits.substr(point + 1) + "00").substr(0, 2));
    byAuthor[line.substr(22, colon - 22)] += Haler::Units(negative ? -halers : halers);
  }
  std::map<std::string, std::string> shown;
  for (const auto& [author, amount] : byAuthor) shown[author] = amount.Text();
  // Beancount allows no spaces in account names, so they become hyphens, with a visible mark in
  // front where the name would otherwise start with one. Zero reads "0.00" here because the text
  // comes from Haler and not from the tool.
  const std::map<std::string, std::string> expected = {
      {"Autor-Dva", (-(Haler::Rounded(Stored(5.125L)) + Haler::Crowns(-35))).Text()},
      {"Autor-Jedna", "0.00"},
      {"Jan-Novak", "-16560.70"},
      {"␣-Eva：--Mala-；", "-0.13"},
  };
  EXPECT_EQ(shown, expected) << sums.out;
}
