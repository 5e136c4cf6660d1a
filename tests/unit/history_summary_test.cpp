// The summary history keeps beside the journal: a listing from it is the
// listing from the journal alone, through appends, a journal replaced or cut
// back, a summary damaged, and a damaged entry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "commands/command.h"
#include "commands/output.h"
#include "records/journal.h"
#include "support/files.h"

namespace {

const std::string Table = std::string(JournalDirectory) + "/history.table";
const std::string Csv = std::string(JournalDirectory) + "/history.csv";

std::string Sale(int n, const char* record = "ATLAS") {
  const std::string pieces = std::to_string(n);
  return EntryText({"sale", "20260301T0Z-1-" + pieces, "2026-03-" + std::string(n < 10 ? "0" : "") + pieces + " 10:00:00 +0100",
                    record, {{"pieces", pieces}, {"price", "150"}},
                    {{"Jan", " 1.00000000000000E+0002", " 0.00000000000000E+0000", " 1.30000000000000E+000" + std::to_string(n % 4), "", "", ""}}});
}

struct Listed {
  int status;
  std::string out, err;
};

Listed History(std::vector<std::string> words = {}) {
  Output out, err;
  CommandContext context{std::move(words), out, err};
  const int status = HistoryCommand(context);
  return {status, out.Text(), err.Text()};
}

// The listing from the journal alone: the summaries taken away first.
Listed Fresh(std::vector<std::string> words = {}) {
  for (const std::string& f : {Table, Table + ".at", Csv, Csv + ".at"}) unlink(f.c_str());
  return History(std::move(words));
}

class SummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(EnsureDirectory());
    journal = "# journal\n" + Sale(1) + Sale(2);
    WriteFileBytes(JournalPath, journal);
  }
  // The listing with the summary as it stands, and the one without, for both forms.
  void ExpectSameAsFresh(const char* what) {
    SCOPED_TRACE(what);
    for (const std::vector<std::string>& words : {std::vector<std::string>{}, std::vector<std::string>{"--csv"}}) {
      const Listed cached = History(words);
      EXPECT_EQ(cached.status, 0);
      const Listed fresh = Fresh(words);
      EXPECT_EQ(cached.out, fresh.out);
      EXPECT_EQ(cached.err, fresh.err);
    }
  }
  TemporaryWorkingDirectory dir;
  std::string journal;
};

TEST_F(SummaryTest, AListingFromTheSummaryIsTheListingFromTheJournal) {
  const Listed first = History();
  ASSERT_TRUE(FileExists(Table + ".at")) << "the first listing leaves a summary";
  EXPECT_EQ(History().out, first.out) << "and the next one reads it";
  ExpectSameAsFresh("as made");

  // Entries appended, one of them torn at the end (an append cut short).
  History();
  journal += Sale(3) + Sale(4, "HRA");
  WriteFileBytes(JournalPath, journal + "BEGIN\tsale\t20260301T0Z-1-5\t");
  ExpectSameAsFresh("appended to");
  // The torn one completed: the summary was made up to the entry before it.
  History();
  journal += Sale(5);
  WriteFileBytes(JournalPath, journal);
  ExpectSameAsFresh("a torn last entry completed");

  // The journal replaced by another one, longer and shorter.
  History();
  WriteFileBytes(JournalPath, "# journal\n" + Sale(7) + Sale(8) + Sale(9) + Sale(3) + Sale(4) + Sale(5) + Sale(6));
  ExpectSameAsFresh("replaced by a longer journal");
  History();
  WriteFileBytes(JournalPath, "# journal\n" + Sale(9));
  ExpectSameAsFresh("replaced by a shorter journal");
  History();
  ASSERT_EQ(unlink(JournalPath), 0);
  ExpectSameAsFresh("gone");
}

TEST_F(SummaryTest, ADamagedSummaryIsMadeAnew) {
  History();
  const std::string listing = ReadFileBytes(Table);
  for (const std::string& damaged : {listing.substr(0, listing.size() / 2), std::string("x") + listing}) {
    WriteFileBytes(Table, damaged);  // another file (inode) or shorter than counted
    EXPECT_EQ(History().out, listing);
  }
  WriteFileBytes(Table + ".at", "tvkplaty history summary 1\n9 x\n");
  EXPECT_EQ(History().out, listing);
}

TEST_F(SummaryTest, ADamagedEntryIsWarnedOfAtEveryListing) {
  History();
  std::string damaged = journal + Sale(3) + Sale(4);
  damaged[damaged.find("pieces\t3") + 7] = '7';  // its check no longer agrees
  WriteFileBytes(JournalPath, damaged);
  for (int run = 0; run < 2; ++run) {
    const Listed listed = History();
    EXPECT_NE(listed.err.find("line 12: a damaged entry is left out"), std::string::npos) << run << listed.err;
    EXPECT_EQ(listed.out, Fresh().out);
  }
}

TEST_F(SummaryTest, AFilteredListingNeitherUsesNorMakesOne) {
  const Listed filtered = History({"--from", "2026-03-02"});
  EXPECT_FALSE(FileExists(Table + ".at"));
  EXPECT_EQ(filtered.out.find("2026-03-01"), std::string::npos);
  EXPECT_NE(filtered.out.find("2026-03-02"), std::string::npos);
  History();
  EXPECT_EQ(History({"ATLAS", "--to", "2026-03-01"}).out.find("2026-03-02"), std::string::npos);
}

}  // namespace
