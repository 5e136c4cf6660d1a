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

}  // namespace
