// Which records the journal names, from its BEGIN and "record" lines alone:
// wherever the read blocks cut its lines.
#include "commands/journal_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"

namespace {

bool Same(std::string_view a, std::string_view b) { return a == b; }

std::vector<bool> Named(const std::vector<std::string>& candidates) {
  std::vector<bool> named;
  EXPECT_FALSE(JournalNamesRecords("journal", candidates, Same, named));
  return named;
}

// An entry of a record, and one of an import of two; author lines that look
// like neither (a name "BEGIN" or "record" in the middle of a line).
std::string Entries() {
  return "# tvkplaty journal\n"
         "BEGIN\tsale\t20260101T000000Z-1-1\t2026-01-01 01:00:00 +0100\tAT\\tLAS\n"
         "pieces\t1\n"
         "author\trecord\t 1.0E+0002\t0\t1\n"
         "END\t3\tffff\n"
         "BEGIN\timport\t20260101T000000Z-1-2\t2026-01-01 01:00:00 +0100\treport.csv\n"
         "record\tHRA\n"
         "author\tBEGIN\t 1.0E+0002\t0\t1\n"
         "record\tKNIHA\n"
         "END\t4\tffff\n";
}

TEST(JournalNames, BeginAndRecordLinesNameRecordsUnescaped) {
  TemporaryWorkingDirectory work;
  WriteFileBytes("journal", Entries());
  EXPECT_EQ(Named({"AT\tLAS", "HRA", "KNIHA", "report.csv", "record", "BEGIN", "OTHER"}),
            (std::vector<bool>{true, true, true, true, false, false, false}));
}

TEST(JournalNames, NoJournalNamesNone) {
  TemporaryWorkingDirectory work;
  EXPECT_EQ(Named({"HRA"}), std::vector<bool>{false});
}

// The same entries after a run of filler lines of every length around the
// read block's size: each line that names a record cut at every place.
TEST(JournalNames, LinesCutByTheReadBlocks) {
  TemporaryWorkingDirectory work;
  constexpr size_t Block = 1 << 20;
  const std::string entries = Entries();
  for (size_t cut = 0; cut < entries.size(); ++cut) {
    std::string text(Block - cut - 1, 'x');
    text += '\n';
    text += entries;
    WriteFileBytes("journal", text);
    ASSERT_EQ(Named({"AT\tLAS", "HRA", "KNIHA", "record", "BEGIN"}),
              (std::vector<bool>{true, true, true, false, false}))
        << "cut " << cut;
  }
}

}  // namespace
