// The edit commands in-process, where the shell tests cannot look: the
// journal entry an edit leaves, an interrupted operation settled before an
// edit, and --dry-run with one unsettled.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "commands/edits.h"
#include "records/content_digest.h"
#include "journal/journal.h"
#include "journal/journalled_change.h"
#include "records/record_layout.h"
#include "records/rewrite.h"
#include "support/command_run.h"
#include "support/files.h"
#include "support/journal_entries.h"

namespace {

std::string Digest(const std::string& bytes) {
  ContentDigest d;
  d.Add(bytes);
  return d.Hex();
}

const std::string Atlas = CrLfLines({"Atlas", "150", "2", "", "Autor Jedna", " 2.50000000000000E+0001",
                                     " 6.50000000000000E+0001", "", "Autor Dva", " 7.50000000000000E+0001",
                                     " 8.65000000000000E+0001"});

class EditsTest : public ::testing::Test {
 protected:
  TemporaryWorkingDirectory work;
};

TEST_F(EditsTest, TheJournalHoldsTheValuesBeforeAndAfter) {
  WriteFileBytes("DISKY/ATLAS", Atlas);
  Ran r = RunCommand(RemoveAuthorCommand, {"ATLAS", "Autor Dva", "--to=Autor Jedna"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<JournalEntry> entries = JournalEntries();
  ASSERT_EQ(entries.size(), 1u);
  const JournalEntry& e = entries[0];
  EXPECT_EQ(e.kind, "edit");
  EXPECT_EQ(e.record, "ATLAS");
  EXPECT_EQ(e.Field("edit"), "remove-author");
  EXPECT_EQ(e.Field("name"), "Autor Dva");
  EXPECT_EQ(e.Field("to"), "Autor Jedna");
  EXPECT_EQ(e.Field("moved"), " 8.65000000000000E+0001");
  EXPECT_EQ(e.Field("digest-before"), Digest(Atlas));
  EXPECT_EQ(e.Field("digest-after"), Digest(ReadFileBytes("DISKY/ATLAS")));
  ASSERT_EQ(e.authors.size(), 2u);
  EXPECT_EQ(e.authors[0].name, "Autor Jedna");
  EXPECT_EQ(e.authors[0].before, " 6.50000000000000E+0001");
  EXPECT_EQ(e.authors[0].after, " 1.51500000000000E+0002");
  EXPECT_EQ(e.authors[1].name, "Autor Dva");
  EXPECT_EQ(e.authors[1].before, " 8.65000000000000E+0001");
  EXPECT_EQ(e.authors[1].after, "");  // removed
  EXPECT_FALSE(PendingExists());

  // An edit that changes nothing journals nothing.
  r = RunCommand(SetPriceCommand, {"ATLAS", "150"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "DISKY/ATLAS: nothing to change, the record already holds that\n");
  EXPECT_EQ(JournalEntries().size(), 1u);
}

// A sale killed after its marker was put in place, before its commit point:
// the marker and the TempFile with the new content are there.
void LeaveAnInterruptedSale(const std::string& newContent) {
  // The change goes out of scope with no commit call, which leaves the sale pending. A failed
  // ASSERT returns from this helper only, so the caller checks PendingExists() itself.
  JournalledChange change;
  ASSERT_FALSE(change.Begin("sale", "ATLAS", std::time(nullptr), false));
  ASSERT_FALSE(change.Field("pieces", "1"));
  WriteFileBytes(TempFilePath, newContent);
  ASSERT_FALSE(change.Prepare(TempFilePath));
}

TEST_F(EditsTest, AnInterruptedOperationIsSettledBeforeTheEdit) {
  WriteFileBytes("DISKY/ATLAS", Atlas);
  LeaveAnInterruptedSale(Atlas + "x");
  ASSERT_TRUE(PendingExists());

  // --dry-run only reads: it says so and leaves it.
  Ran r = RunCommand(SetPriceCommand, {"--dry-run", "ATLAS", "180"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("warning: An interrupted sale of ATLAS"), std::string::npos) << r.err;
  EXPECT_TRUE(PendingExists());
  EXPECT_EQ(ReadFileBytes("DISKY/ATLAS"), Atlas);

  r = RunCommand(SetPriceCommand, {"ATLAS", "180"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(PendingExists());
  EXPECT_FALSE(FileExists(TempFilePath));
  const std::vector<JournalEntry> entries = JournalEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].kind, "recovery");
  EXPECT_EQ(entries[0].Field("outcome"), "not-made");
  EXPECT_EQ(entries[1].kind, "edit");
  EXPECT_EQ(entries[1].Field("digest-before"), Digest(Atlas));
  EXPECT_EQ(ReadFileBytes("DISKY/ATLAS").substr(0, 12), "Atlas\r\n180\r\n");
}

// A record of many authors is planned and written on the writer's thread in
// many batches. The new record is the old one with only the authors the
// edit touches changed, and its digests are journalled, also where the
// author meant comes after the first name that matched (the record is
// written again) and where the receiver of a balance comes before the
// author removed (its balance put right at the end).
TEST_F(EditsTest, ARecordOfManyAuthorsIsWrittenInBatches) {
  constexpr int Authors = 20000;
  auto name = [](int i) {
    if (i == 1) return std::string("jan novak");
    if (i == Authors - 2) return std::string("Jan Novak");
    return "Autor " + std::to_string(i);
  };
  // Every author with a share of 0.5 % and 1 Kc, author 100 with 2.5 Kc;
  // after the edit author shared with 0.25 %, the receiver with 3.5 Kc, the
  // author removed gone.
  auto record = [&](int shared, int receiver, int removed) {
    std::string text = "Velky\r\n150\r\n2\r\n";
    for (int i = 0; i < Authors; ++i) {
      if (i == removed) continue;
      text += "\r\n" + name(i) + "\r\n" + (i == shared ? " 2.50000000000000E-0001" : " 5.00000000000000E-0001") +
              "\r\n" +
              (i == receiver ? " 3.50000000000000E+0000"
                             : i == 100 ? " 2.50000000000000E+0000" : " 1.00000000000000E+0000") +
              "\r\n";
    }
    return text;
  };
  const std::string old = record(-1, -1, -1);
  struct Case {
    CommandFunction command;
    std::vector<std::string> words;
    std::string after;
    size_t lines;  // the entry's author lines
  };
  const Case cases[] = {
      {SetShareCommand, {"ATLAS", "Jan Novak", "0.25"}, record(Authors - 2, -1, -1), 1},
      {RemoveAuthorCommand, {"ATLAS", "Autor 100", "--to=Autor 5"}, record(-1, 5, 100), 2},
      {RemoveAuthorCommand, {"ATLAS", "Autor 100", "--to=Autor 19990"}, record(-1, 19990, 100), 2},
  };
  for (const Case& c : cases) {
    WriteFileBytes("DISKY/ATLAS", old);
    Ran r = RunCommand(c.command, c.words);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string after = ReadFileBytes("DISKY/ATLAS");
    EXPECT_TRUE(after == c.after) << c.words.back();
    const JournalEntry e = JournalEntries().back();
    EXPECT_EQ(e.Field("digest-before"), Digest(old)) << c.words.back();
    EXPECT_EQ(e.Field("digest-after"), Digest(after)) << c.words.back();
    EXPECT_EQ(e.authors.size(), c.lines) << c.words.back();
    EXPECT_FALSE(FileExists(TempFilePath));
  }
}

}  // namespace
