// The journal read in parts on several threads gives what the reading of the
// whole journal gives: the same events in the same order, the same entries
// left out at the same lines, the same figures, wherever the parts are cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/journal_events.h"
#include "journal/journal.h"
#include "support/files.h"

namespace {

std::string Sale(int n, const std::string& share = " 1.00000000000000E+0002") {
  const std::string pieces = std::to_string(n);
  return EntryText({"sale", "20260301T0Z-1-" + pieces, "2026-03-01 10:00:00 +0100", "R" + pieces,
                    {{"pieces", pieces}, {"price", "150"}},
                    {{"Jan", share, " 0.00000000000000E+0000", " 1.30000000000000E+0002", "", "", ""},
                     {"Eva", share, " 0.00000000000000E+0000", " 2.60000000000000E+0002", "", "", ""}}});
}

// What a scan gave, in words, in order.
struct Seen {
  std::vector<std::string> items;
  JournalScan scan;
};

std::string Figures(const JournalScan& s) {
  return std::to_string(s.failed) + " " + s.failure + " events " + std::to_string(s.events) + " torn tail " +
         std::to_string(s.tornTailLine) + " problems " + std::to_string(s.problems) + " whole end " +
         std::to_string(s.wholeEnd) + " line " + std::to_string(s.wholeEndLine);
}

std::string EventWords(const JournalEvent& e) {
  std::string words = e.record + " " + e.date + " " + e.pieces;
  for (const JournalEventAuthor& a : e.authors) words += " " + a.name + "=" + std::to_string(a.after.Value());
  return words;
}

Seen Whole(int64_t from, int64_t fromLine) {
  Seen seen;
  seen.scan = ScanJournal([&](const JournalEvent& e) { seen.items.push_back(EventWords(e)); },
                          [&](const JournalProblem& p) { seen.items.push_back(p.text); }, JournalPath, from, fromLine);
  return seen;
}

// A part's events, kept until the part is taken.
struct Kept : JournalPart {
  std::vector<std::string> events;
  void Event(const JournalEvent& e) override { events.push_back(EventWords(e)); }
};

Seen InParts(int64_t from, int64_t fromLine, int64_t partBytes, int threads) {
  Seen seen;
  seen.scan = ScanJournalInParts(
      [] { return std::make_unique<Kept>(); },
      [&](JournalPart& part) {
        for (const std::string& e : static_cast<Kept&>(part).events) seen.items.push_back(e);
      },
      [&](const JournalProblem& p) { seen.items.push_back(p.text); }, JournalPath, from, fromLine,
      {partBytes, threads});
  return seen;
}

// Within a part, its problems come after its events: the order of events
// alone, and of problems alone, is the whole journal's.
std::vector<std::string> Only(const std::vector<std::string>& items, bool problems) {
  std::vector<std::string> only;
  for (const std::string& item : items)
    if ((item.find(" line ") != std::string::npos) == problems) only.push_back(item);
  return only;
}

void ExpectSameEverywhere(const std::string& journal, int64_t from = 0, int64_t fromLine = 1) {
  WriteFileBytes(JournalPath, journal);
  const Seen whole = Whole(from, fromLine);
  for (int threads : {1, 3}) {
    for (int64_t part = 1; part <= static_cast<int64_t>(journal.size()) + 1; ++part) {
      SCOPED_TRACE("parts of " + std::to_string(part) + " bytes, " + std::to_string(threads) + " threads");
      const Seen parts = InParts(from, fromLine, part, threads);
      EXPECT_EQ(Figures(parts.scan), Figures(whole.scan));
      EXPECT_EQ(Only(parts.items, false), Only(whole.items, false));
      EXPECT_EQ(Only(parts.items, true), Only(whole.items, true));
      if (testing::Test::HasFailure()) return;
    }
  }
}

class JournalParts : public ::testing::Test {
 protected:
  TemporaryWorkingDirectory directory;
  void SetUp() override { ASSERT_FALSE(EnsureDirectory()); }
};

TEST_F(JournalParts, AWholeJournalReadsTheSameInParts) {
  ExpectSameEverywhere("# journal\n" + Sale(1) + Sale(2) + "\n# a comment between\n" + Sale(3) + Sale(4));
}

TEST_F(JournalParts, DamageReadsTheSameInParts) {
  std::string checkFails = Sale(3);
  checkFails[checkFails.find("pieces\t3") + 7] = '7';
  const std::string sale5 = Sale(5);
  const std::string cases[] = {
      // an entry whose check fails, one whose figures do not read, one cut
      // short by the next BEGIN, bytes that are no entry, a torn tail
      "# journal\n" + Sale(1) + checkFails + Sale(4) + Sale(6, "x") + sale5.substr(0, 60) + "\n" + Sale(7) +
          "garbage\nmore\n" + Sale(8) + Sale(9).substr(0, 80),
      // a torn tail cut inside a BEGIN line, and one whose last line has its LF
      "# journal\n" + Sale(1) + Sale(2) + "BEGIN\tsa",
      "# journal\n" + Sale(1) + sale5.substr(0, sale5.find('\n') + 1),
      // nothing but damage
      "no journal at all\nBEGIN\tx\n",
  };
  for (const std::string& journal : cases) ExpectSameEverywhere(journal);
}

TEST_F(JournalParts, AJournalReadFromAnEntryOnReadsTheSameInParts) {
  const std::string head = "# journal\n" + Sale(1) + Sale(2);
  ExpectSameEverywhere(head + Sale(3) + Sale(4) + Sale(5).substr(0, 40), static_cast<int64_t>(head.size()), 23);
}

TEST_F(JournalParts, AMissingJournalHasNoEvents) {
  const Seen parts = InParts(0, 1, 10, 2);
  EXPECT_FALSE(parts.scan.failed);
  EXPECT_EQ(parts.scan.events, 0);
  EXPECT_TRUE(parts.items.empty());
}

}  // namespace
