// statements show and reprint, in-process: which archived statement a command
// line finds, and what it says when it finds none or more than one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "commands/command.h"
#include "journal/statement_archive.h"
#include "support/files.h"

namespace {

struct Ran {
  int status;
  std::string out, err;
};

// The context is built from out and err, so both must outlive the command; their texts are copied
// into the result only after it returns.
Ran RunStatements(std::vector<std::string> words) {
  Output out, err;
  CommandContext context{std::move(words), out, err};
  const int status = StatementsCommand(context);
  return {status, out.Text(), err.Text()};
}

class StatementsTest : public ::testing::Test {
 protected:
  // Built before SetUp runs, so the relative paths there and in the tests fall inside the
  // temporary directory. GoogleTest makes a new fixture for each test, which therefore starts with
  // an empty DISKY/.
  TemporaryWorkingDirectory work;
  void SetUp() override {
    // mkdir makes one level at a time, and DISKY/ already exists thanks to the member above. A
    // failed ASSERT here keeps the test body from running.
    ASSERT_EQ(mkdir("DISKY/.tvkplaty", 0755), 0);
    ASSERT_EQ(mkdir(StatementsDirectory, 0755), 0);
    // Two payouts in the same second, of two records, share an id.
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"2027-01-02T17-23-54Z-001 UCEB.txt", "first of UCEB\r\n"},
             {"2027-01-02T17-23-54Z-001 HRA.txt", "of HRA\r\n"},
             {"2027-01-03T08-00-00Z-001 UCEB.txt", "second of UCEB\r\n"},
             {"2027-01-04T08-00-00Z-001 A B.txt", "of A B\r\n"}})
      WriteFileBytes(ArchivePath(name), text);
  }
};

TEST_F(StatementsTest, FoundByNameIdOrRecordLast) {
  // HRA comes before UCEB although SetUp writes it second: the message is expected in name order,
  // not in order of creation.
  const std::string ambiguous =
      "tvkplaty statements: '2027-01-02T17-23-54Z-001' is the id of 2 statements (2027-01-02T17-23-54Z-001 "
      "HRA.txt, 2027-01-02T17-23-54Z-001 UCEB.txt): give the whole name\n";
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string out, err;
  };
  // Status 1 goes with a well-formed request that finds no single statement, 2 with a command line
  // that is itself wrong. The archived texts end in CR LF, but show is expected to print a bare
  // LF. UCEB has statements of 2 and 3 January, so --last must give "second of UCEB".
  const Case cases[] = {
      {{"show", "2027-01-02T17-23-54Z-001 UCEB.txt"}, 0, "first of UCEB\n", ""},
      {{"show", "2027-01-02T17-23-54Z-001 UCEB"}, 0, "first of UCEB\n", ""},
      // Pasted without quotes: two words, one name.
      {{"show", "2027-01-02T17-23-54Z-001", "UCEB.txt"}, 0, "first of UCEB\n", ""},
      {{"show", "2027-01-04T08-00-00Z-001", "A", "B"}, 0, "of A B\n", ""},
      {{"show", "2027-01-03T08-00-00Z-001"}, 0, "second of UCEB\n", ""},
      {{"show", "2027-01-02T17-23-54Z-001"}, 1, "", ambiguous},
      {{"show", "UCEB", "--last"}, 0, "second of UCEB\n", ""},
      {{"show", "--last", "DISKY/uceb"}, 0, "second of UCEB\n", ""},
      {{"show", "A", "B", "--last"}, 0, "of A B\n", ""},
      {{"show", "2027-01-02T17-23-54Z"}, 1, "", "tvkplaty statements: no statement '2027-01-02T17-23-54Z' (see tvkplaty statements)\n"},
      {{"show", "ATLAS", "--last"}, 1, "", "tvkplaty statements: no statement of DISKY/ATLAS (see tvkplaty statements)\n"},
      {{"show", "../UCEB", "--last"}, 2, "",
       "tvkplaty statements: '../UCEB' is not a record: give a file name in DISKY/ as NAME or DISKY/NAME (see "
       "tvkplaty statements --help)\n"},
      {{"show"}, 2, "",
       "tvkplaty statements: show takes a NAME, as tvkplaty statements lists it, or RECORD --last (see tvkplaty "
       "statements --help)\n"},
      {{"--last"}, 2, "", "tvkplaty statements: --last is for show and reprint (see tvkplaty statements --help)\n"},
      {{"reprint", "HRA", "--last"}, 0, "print.txt now holds the statement 2027-01-02T17-23-54Z-001 HRA.txt\n", ""},
  };
  for (const Case& c : cases) {
    std::string words;
    // Brackets keep the word boundaries visible in a failure: [show][A][B] is a different case
    // from [show][A B].
    for (const std::string& w : c.words) words += "[" + w + "]";
    const Ran r = RunStatements(c.words);
    EXPECT_EQ(r.status, c.status) << words;
    EXPECT_EQ(r.out, c.out) << words;
    EXPECT_EQ(r.err, c.err) << words;
  }
  // Relies on the reprint case of the table having run. Unlike the output of show, print.txt must
  // hold the archived bytes with their CR LF.
  EXPECT_EQ(ReadFileBytes("print.txt"), "of HRA\r\n") << "reprint put the statement found back";
}

}  // namespace
