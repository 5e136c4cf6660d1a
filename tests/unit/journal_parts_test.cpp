// The journal read in parts on several threads gives what the reading of the
// whole journal gives: the same events and problems in the same order, the
// same entries left out at the same lines, the same stop at the same entry,
// the same figures and head, wherever the parts are cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commands/journal_events.h"
#include "journal/entry_hash.h"
#include "journal/journal.h"
#include "support/files.h"

namespace {

JournalEntry SaleEntry(int n, const std::string& share = " 1.00000000000000E+0002") {
  const std::string pieces = std::to_string(n);
  return {"sale", "20260301T0Z-1-" + pieces, "2026-03-01 10:00:00 +0100", "R" + pieces,
          {{"pieces", pieces}, {"price", "150"}},
          {{"Jan", share, " 0.00000000000000E+0000", " 1.30000000000000E+0002", "", "", ""},
           {"Eva", share, " 0.00000000000000E+0000", " 2.60000000000000E+0002", "", "", ""}}};
}

// An entry of format 1, without a link.
std::string Sale(int n, const std::string& share = " 1.00000000000000E+0002") {
  return EntryText(SaleEntry(n, share));
}

// What a scan gave, in words, in order.
struct Seen {
  std::vector<std::string> items;
  JournalScan scan;
};

std::string Figures(const JournalScan& s) {
  return std::to_string(s.failed) + std::to_string(s.damaged) + " " + s.failure + " events " +
         std::to_string(s.events) + " torn tail " + std::to_string(s.tornTailLine) + " problems " +
         std::to_string(s.problems) + " whole end " + std::to_string(s.wholeEnd) + " line " +
         std::to_string(s.wholeEndLine) + " head " + s.headId + " " + s.headHash + " " + std::to_string(s.headLine) +
         " first chained " + std::to_string(s.firstChainedLine) + " earlier " + std::to_string(s.earlierEntries);
}

std::string EventWords(const JournalEvent& e) {
  std::string words = e.record + " " + e.date + " " + e.pieces;
  for (const JournalEventAuthor& a : e.authors) words += " " + a.name + "=" + std::to_string(a.after.Value());
  return words;
}

Seen Whole(int64_t from, int64_t fromLine, Damage damage) {
  Seen seen;
  seen.scan = ScanJournal([&](const JournalEvent& e) { seen.items.push_back(EventWords(e)); },
                          [&](const JournalProblem& p) { seen.items.push_back(p.text); }, JournalPath, from, fromLine,
                          damage);
  return seen;
}

// A part's events, each entry's kept until the part is taken.
struct Kept : JournalPart {
  std::vector<std::vector<std::string>> entries{1};
  void Event(const JournalEvent& e) override { entries.back().push_back(EventWords(e)); }
  void EndOfEntry() override { entries.emplace_back(); }
};

Seen InParts(int64_t from, int64_t fromLine, Damage damage, int64_t partBytes, int threads) {
  Seen seen;
  seen.scan = ScanJournalInParts(
      [] { return std::make_unique<Kept>(); },
      [&](JournalPart& part, size_t first, size_t end) {
        const auto& entries = static_cast<Kept&>(part).entries;
        for (size_t i = first; i < end; ++i)
          for (const std::string& e : entries[i]) seen.items.push_back(e);
      },
      [&](const JournalProblem& p) { seen.items.push_back(p.text); }, JournalPath, from, fromLine, damage,
      {partBytes, threads});
  return seen;
}

// Every part size is tried, and a part boundary so falls at every byte; under
// ThreadSanitizer, whose pass looks for races between the parts' threads (the
// boundaries are the other builds' to try), every thirteenth size and the last.
#ifdef __SANITIZE_THREAD__
constexpr int64_t PartSizeStep = 13;
#else
constexpr int64_t PartSizeStep = 1;
#endif

void ExpectSameEverywhere(const std::string& journal, int64_t from = 0, int64_t fromLine = 1) {
  WriteFileBytes(JournalPath, journal);
  for (Damage damage : {Damage::ReadOn, Damage::Stop}) {
    const Seen whole = Whole(from, fromLine, damage);
    for (int threads : {1, 3}) {
      const int64_t last = static_cast<int64_t>(journal.size()) + 1;
      for (int64_t part = 1; part <= last; part = part == last || part + PartSizeStep <= last ? part + PartSizeStep : last) {
        SCOPED_TRACE("parts of " + std::to_string(part) + " bytes, " + std::to_string(threads) + " threads, " +
                     (damage == Damage::Stop ? "stopping" : "reading on"));
        const Seen parts = InParts(from, fromLine, damage, part, threads);
        EXPECT_EQ(Figures(parts.scan), Figures(whole.scan));
        EXPECT_EQ(parts.items, whole.items);
        if (testing::Test::HasFailure()) return;
      }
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

// The chain: entries written as the program writes them, then put in twice,
// taken out, swapped, one of format 1 put in after them, one torn or
// unreadable between them.
TEST_F(JournalParts, TheChainIsProvedTheSameInParts) {
  for (int n = 1; n <= 5; ++n) ASSERT_FALSE(AppendEntry(SaleEntry(n)));
  const std::string journal = ReadFileBytes(JournalPath);
  std::vector<std::string> e;
  for (size_t at = journal.find("BEGIN\t"); at != std::string::npos; at = journal.find("BEGIN\t", at + 1))
    e.push_back(journal.substr(at, journal.find('\n', journal.find("\nEND\t", at) + 1) + 1 - at));
  ASSERT_EQ(e.size(), 5u);
  const std::string head = journal.substr(0, journal.find("BEGIN\t"));
  // An entry whose figures do not read, sealed as a whole entry.
  std::string body = e[2].substr(0, e[2].rfind("END\t"));
  body.replace(body.find(" 1.30000000000000E+0002"), 23, "x");
  const std::string unreadable =
      body + "END\t" + std::to_string(std::count(body.begin(), body.end(), '\n')) + "\t" + HashHex(body) + "\n";
  const std::string cases[] = {
      journal,
      head + e[0] + e[1] + e[1] + e[2] + e[3] + e[1] + e[4],
      head + e[0] + e[2] + e[3] + e[4],
      head + e[0] + e[2] + e[1] + e[3] + e[4],
      head + e[0] + e[1] + Sale(9) + e[2] + e[3],
      head + e[0] + e[1] + e[2].substr(0, 50) + "\n" + e[3] + e[4],
      head + e[0] + e[1] + unreadable + e[3] + e[4],
  };
  for (const std::string& c : cases) ExpectSameEverywhere(c);
  // Read on from the middle of a chained journal.
  const int64_t from = static_cast<int64_t>(head.size() + e[0].size() + e[1].size());
  const int64_t fromLine = 1 + std::count(journal.begin(), journal.begin() + from, '\n');
  ExpectSameEverywhere(journal, from, fromLine);
  ExpectSameEverywhere(head + e[0] + e[1] + e[3] + e[2] + e[4], from, fromLine);
}

TEST_F(JournalParts, AJournalReadFromAnEntryOnReadsTheSameInParts) {
  const std::string head = "# journal\n" + Sale(1) + Sale(2);
  ExpectSameEverywhere(head + Sale(3) + Sale(4) + Sale(5).substr(0, 40), static_cast<int64_t>(head.size()), 23);
}

TEST_F(JournalParts, AMissingJournalHasNoEvents) {
  const Seen parts = InParts(0, 1, Damage::Stop, 10, 2);
  EXPECT_FALSE(parts.scan.failed);
  EXPECT_EQ(parts.scan.events, 0);
  EXPECT_TRUE(parts.items.empty());
}

}  // namespace
