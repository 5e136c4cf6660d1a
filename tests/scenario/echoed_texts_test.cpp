// What the commands echo of the files, in-process: a record whose file name,
// product and authors hold control characters, a journal whose every text
// does, and a statement named after that record. No command sends one of
// them to the terminal: each is shown as its glyph or as an escape.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "commands/command.h"
#include "commands/edits.h"
#include "journal/entry_writer.h"
#include "journal/journal_file.h"
#include "journal/journal_paths.h"
#include "journal/statement_archive.h"
#include "numbers/number_forms.h"
#include "records/record_layout.h"
#include "support/files.h"

namespace {

// The record's file name, product and authors: ESC and BEL, an OSC title
// and a CSI that would clear the screen.
const std::string Record = "R\x1b[31m";
const std::string Product = "P\x1b]0;x\x07";
const std::string AuthorOne = "A\x1b[2J";
// DEL and backspace, which are controls without any ESC: a filter that looked only for escape
// sequences would let them through.
const std::string AuthorTwo = "B\x7f\x08";
// The record's name is part of this file name, so listing the archive echoes the ESC as well.
const std::string Statement = "2027-01-02T10-00-00Z-001 " + Record + ".txt";

// Gives only what all entries share; fields and authors are added by the caller. The number keeps
// the ids distinct, since their time part is the same for all.
JournalEntry Entry(const char* kind, int n, const std::string& time) {
  JournalEntry e;
  e.kind = kind;
  e.id = "20270102T100000Z-1-" + std::to_string(n);
  e.localTime = time;
  e.record = Record;
  return e;
}

// The share is 50 for everyone. The last three texts stay empty except in a payout, where SetUp
// fills in paid, postage and forfeited.
JournalAuthor Author(const std::string& name, long double before, long double after) {
  return {name, ExponentForm(50), ExponentForm(before), ExponentForm(after), "", "", ""};
}

// Where a byte acts on a terminal: C0 but LF (and CR before LF in a CSV), DEL,
// and the C1 controls in UTF-8 (U+0080..U+009F, CSI among them).
std::string ControlIn(const std::string& text, bool csv) {
  for (size_t i = 0; i < text.size(); ++i) {
    // A plain char may be signed, and then bytes from 0x80 up would be negative and pass for
    // controls below 0x20.
    const auto b = static_cast<unsigned char>(text[i]);
    const bool crlf = csv && b == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8, so C2 A0 passes. A byte such as 0x90 is not
    // reported by itself, because it is also an ordinary part of other characters, as in E2 86 90.
    if ((b < 0x20 && b != '\n' && !crlf) || b == 0x7f ||
        (b == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0))
      return "byte " + std::to_string(b) + " at " + std::to_string(i) + " in: " + text;
  }
  // Empty means that nothing was found; otherwise the text tells the byte, its place and the whole
  // output, so a failed comparison explains itself.
  return {};
}

class EchoedTextsTest : public ::testing::Test {
 protected:
  TemporaryWorkingDirectory work;
  // Puts control characters into fields of different kinds: names, amounts, outcomes and even the
  // kind of an edit, so that messages about unknown or unreadable values are tried as well. A
  // fatal failure here keeps the test body from running.
  void SetUp() override {
    WriteFileBytes(RecordPath(Record), CrLfLines({Product, "150", "2", "", AuthorOne, " 5.00000000000000E+0001",
                                                  " 6.50000000000000E+0001", "", AuthorTwo,
                                                  " 5.00000000000000E+0001", " 6.50000000000000E+0001"}));
    JournalEntry sale = Entry("sale", 1, "2027-01-02 10:00:00 +0000");
    sale.fields = {{"pieces", "2"}, {"price", "150"}, {"sold-before", "0"}, {"sold-after", "2"}};
    sale.authors = {Author(AuthorOne, 0, 65), Author(AuthorTwo, 0, 65)};
    JournalEntry payout = Entry("payout", 2, "2027-01-02 11:00:00 +0000");
    // The total paid is no readable number, so a command that reports it has to echo or refuse
    // text with an ESC in it.
    payout.fields = {{"statement", Statement}, {"project", Product}, {"price", "150"}, {"sold", "2"},
                     {"paid-total", "1\x1b[5m"}};
    payout.authors = {Author(AuthorOne, 65, 65), Author(AuthorTwo, 65, 65)};
    for (JournalAuthor& a : payout.authors) a.paid = "0", a.postage = "0", a.forfeited = "0";
    JournalEntry recovery = Entry("recovery", 3, "2027-01-02 12:00:00 +0000");
    recovery.fields = {{"settles", "x"}, {"settled-kind", "sa\x1b[1mle"}, {"outcome", "fin\x07ished"},
                       {"statement", "s\x1b[4m"}};
    JournalEntry setPrice = Entry("edit", 4, "2027-01-02 13:00:00 +0000");
    setPrice.fields = {{"edit", "set-\x1b[7mprice"}, {"price-before", "1\x1b[5m"}, {"price-after", "150"}};
    setPrice.authors = {Author(AuthorOne, 65, 65), Author(AuthorTwo, 65, 65)};
    JournalEntry rename = Entry("edit", 5, "2027-01-02 14:00:00 +0000");
    rename.fields = {{"edit", "rename"}, {"project-before", "Q\x1b[8m"}, {"project-after", Product}};
    rename.authors = setPrice.authors;
    JournalEntry share = Entry("edit", 6, "2027-01-02 15:00:00 +0000");
    share.fields = {{"edit", "set-share"}, {"name", AuthorOne}, {"share-before", "5\x1b[0"},
                    {"share-after", ExponentForm(50)}};
    share.authors = setPrice.authors;
    std::string journal;
    for (const JournalEntry& e : {sale, payout, recovery, setPrice, rename, share}) journal += EntryText(e);
    // The journal goes first: mkdir makes a single level, and the statements directory lies inside
    // the one that holds the journal.
    ASSERT_FALSE(AppendToJournal(journal));
    ASSERT_EQ(mkdir(StatementsDirectory, 0755), 0);
    WriteFileBytes(ArchivePath(Statement), "Vyplata \x1b[31m" + AuthorOne + "\r\n");
  }
};

TEST_F(EchoedTextsTest, NoCommandSendsAControlCharacterFromAFile) {
  struct Case {
    const CommandEntry& command;
    std::vector<std::string> words;
    bool csv = false;
  };
  // ESC is shown as the left arrow, its glyph in code page 437. The show command is given this
  // displayed form, not the real file name.
  const std::string shownStatement = "2027-01-02T10-00-00Z-001 R\xe2\x86\x90[31m.txt";  // as listed
  // The cases share one directory and run in this order, so a change is seen by those after it.
  // RenameCommand asks for a product without control characters; a case that needs the ones in
  // Product belongs before it.
  const Case cases[] = {
      {CheckCommand, {}},
      {CheckCommand, {Record}},
      {ListCommand, {}},
      {ListCommand, {"--csv"}, true},
      {OwedCommand, {"--from", "2027-01-01"}},
      {OwedCommand, {"--csv", "--from", "2027-01-01"}, true},
      {ExportCommand, {}, true},
      {ExportCommand, {"--ledger"}},
      {ExportCommand, {"--beancount"}},
      {HistoryCommand, {}},
      {HistoryCommand, {"--csv"}, true},
      {HistoryCommand, {Record}},
      {HistoryCommand, {"--author", "A"}},
      {AuthorsCommand, {"--year", "2027"}},
      {AuthorsCommand, {"--csv", "--year", "2027"}, true},
      {AuthorStatementCommand, {"a", "--year", "2027"}},
      {StatementsCommand, {}},
      {StatementsCommand, {"--csv"}, true},
      {StatementsCommand, {"show", shownStatement}},
      {StatementsCommand, {"show", Record, "--last"}},
      {SetShareCommand, {Record, AuthorOne, "50"}},
      {SetShareCommand, {Record, "Nobody", "50"}},
      {RenameAuthorCommand, {"--dry-run", Record, AuthorOne, AuthorTwo}},
      {RemoveAuthorCommand, {"--dry-run", Record, AuthorOne}},
      {SetPriceCommand, {Record, "151"}},
      {RenameCommand, {Record, "Atlas"}},
      {SellCommand, {"--dry-run", Record, "1"}},
      {SellCommand, {Record, "1"}},
  };
  for (const Case& c : cases) {
    std::string words = c.command.name;
    for (const std::string& w : c.words) words += " [" + w + "]";
    Output out, err;
    CommandContext context{c.words, out, err};
    // The status is not looked at, because a refusal is as good a test as a success: "Nobody" is
    // no author, and the message about it may quote the record.
    c.command(context);
    EXPECT_EQ(ControlIn(out.Text(), c.csv), "") << words << ": standard output";
    // Only standard output can be CSV, so a CR in the messages always counts as a control
    // character.
    EXPECT_EQ(ControlIn(err.Text(), false), "") << words << ": standard error";
    // An output with nothing in it would pass both checks above without testing anything.
    EXPECT_FALSE(out.Text().empty() && err.Text().empty()) << words << ": said nothing";
  }
}

}  // namespace
