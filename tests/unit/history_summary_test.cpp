// The summary history keeps beside the journal: a listing from it is the
// listing from the journal alone, through appends, a journal replaced or cut
// back, a summary damaged, and a damaged entry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "commands/command.h"
#include "commands/output.h"
#include "journal/journal.h"
#include "support/files.h"

namespace {

// Each form of the listing has its own pair of files: the listing text itself and, under the same
// name with ".at" added, a record of how far into the journal that text reaches.
const std::string Table = std::string(JournalDirectory) + "/history.table";
const std::string Csv = std::string(JournalDirectory) + "/history.csv";

// The number n sets the id, the day, the pieces and the balance after, so two sales with the same
// n and record are byte for byte the same. The day is padded to two digits, and the balance takes
// its exponent from n % 4: 3 gives 1.3E+0003, 4 gives 1.3E+0000.
std::string Sale(int n, const std::string& record = "ATLAS") {
  const std::string pieces = std::to_string(n);
  return EntryText({"sale", "20260301T0Z-1-" + pieces, "2026-03-" + std::string(n < 10 ? "0" : "") + pieces + " 10:00:00 +0100",
                    record, {{"pieces", pieces}, {"price", "150"}},
                    {{"Jan", " 1.00000000000000E+0002", " 0.00000000000000E+0000", " 1.30000000000000E+000" + std::to_string(n % 4), "", "", ""}}});
}

struct Listed {
  int status;
  std::string out, err;
};

// Runs the command inside the test process, on the journal and summaries under the current
// directory, which the fixture makes a temporary one.
Listed History(std::vector<std::string> words = {}) {
  Output out, err;
  CommandContext context{std::move(words), out, err};
  const int status = HistoryCommand(context);
  return {status, out.Text(), err.Text()};
}

// The listing from the journal alone: the summaries taken away first.
Listed Fresh(std::vector<std::string> words = {}) {
  // Both forms lose their files whichever form is asked for. A file already missing is no error
  // here, so the result of unlink is not looked at. The listing that follows may leave a new
  // summary behind.
  for (const std::string& f : {Table, Table + ".at", Csv, Csv + ".at"}) unlink(f.c_str());
  return History(std::move(words));
}

class SummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file helpers return an error that tests false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(EnsureDirectory());
    journal = "# journal\n" + Sale(1) + Sale(2);
    WriteFileBytes(JournalPath, journal);
  }
  // The listing with the summary as it stands, and the one without, for both forms.
  void ExpectSameAsFresh(const char* what) {
    SCOPED_TRACE(what);
    for (const std::vector<std::string>& words : {std::vector<std::string>{}, std::vector<std::string>{"--csv"}}) {
      // This listing has to come before Fresh, which unlinks the very summary it is meant to read.
      const Listed cached = History(words);
      EXPECT_EQ(cached.status, 0);
      const Listed fresh = Fresh(words);
      EXPECT_EQ(cached.out, fresh.out);
      EXPECT_EQ(cached.err, fresh.err);
    }
  }
  TemporaryWorkingDirectory dir;
  // The whole entries the test means to have on disk. Changing it does nothing to the file until
  // it is written out with WriteFileBytes.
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
  // The torn BEGIN line goes only to the file, not into the string, so the completed Sale(5) later
  // starts at the same offset as the torn piece did.
  WriteFileBytes(JournalPath, journal + "BEGIN\tsale\t20260301T0Z-1-5\t");
  ExpectSameAsFresh("appended to");
  // The torn one completed: the summary was made up to the entry before it.
  History();
  journal += Sale(5);
  WriteFileBytes(JournalPath, journal);
  ExpectSameAsFresh("a torn last entry completed");

  // The journal replaced by another one, longer and shorter.
  History();
  // Seven entries replace five, and the first is now Sale(7) instead of Sale(1). Growth in size
  // alone therefore does not prove that the old summary still fits. The History call before each
  // change is needed because the last check ended in a Fresh that removed the table's summary.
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
  // The summary's text is the plain listing itself, so it serves both as the bytes to damage and
  // as the output expected.
  const std::string listing = ReadFileBytes(Table);
  for (const std::string& damaged : {listing.substr(0, listing.size() / 2), std::string("x") + listing}) {
    WriteFileBytes(Table, damaged);  // another file (inode) or shorter than counted
    EXPECT_EQ(History().out, listing);
  }
  // Only the ".at" file is overwritten this time, with a second line that is not a usable record.
  WriteFileBytes(Table + ".at", "tvkplaty history summary 1\n9 x\n");
  EXPECT_EQ(History().out, listing);
}

TEST_F(SummaryTest, ADamagedEntryIsWarnedOfAtEveryListing) {
  History();
  std::string damaged = journal + Sale(3) + Sale(4);
  damaged[damaged.find("pieces\t3") + 7] = '7';  // its check no longer agrees
  WriteFileBytes(JournalPath, damaged);
  // Without --damaged-ok the listing stops at the damaged entry.
  const Listed stopped = History();
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.err.find("DISKY/.tvkplaty/journal:12: error: an entry torn in the middle"), std::string::npos)
      << stopped.err;
  for (int run = 0; run < 2; ++run) {
    const Listed listed = History({"--damaged-ok"});
    EXPECT_NE(listed.err.find("line 12: a damaged entry is left out"), std::string::npos) << run << listed.err;
    EXPECT_EQ(listed.out, Fresh({"--damaged-ok"}).out);
  }
}

// An event of each kind in turn, of record at when.
std::string Event(int n, const std::string& when, const std::string& record) {
  const std::string id = "20260301T0Z-2-" + std::to_string(n);
  const std::string time = when + " +0100";
  const JournalAuthor jan{"Jan \"Honza\", Nov\x87k", " 6.00000000000000E-0001", " 1.00000000000000E+0002",
                          " 1.25500000000000E+0002", "", "", ""};
  const JournalAuthor eva{"\x8e" "va  M\xA0la", " 4.00000000000000E-0001", " 0.00000000000000E+0000",
                          " 1.70000000000000E+0001", "", "", ""};
  // Four kinds against the five records of OddJournal: any 20 events in a row pair each kind with
  // each record. The payout's paid-total of 117 is the 100 and 17 of its two authors.
  switch (n % 4) {
    case 0:
      return EntryText({"create", id, time, record, {{"price", "150"}},
                        {{jan.name, jan.share, "", jan.before, "", "", ""}, {eva.name, eva.share, "", eva.before, "", "", ""}}});
    case 1:
      return EntryText({"sale", id, time, record, {{"pieces", std::to_string(n)}, {"price", "150"}}, {jan, eva}});
    case 2:
      return EntryText({"payout", id, time, record, {{"statement", "V" + std::to_string(n) + ".TXT"}, {"paid-total", "117"}},
                        {{jan.name, jan.share, jan.after, " 0.00000000000000E+0000", "100", "0", ""},
                         {eva.name, eva.share, eva.after, " 0.00000000000000E+0000", "17", "0", ""}}});
    default:
      return EntryText({"recovery", id, time, record, {{"outcome", "finished"}, {"settled-kind", "sale"}}, {}});
  }
}

// An import of three rows over two records, or its undo.
std::string RecordsChange(int n, const std::string& when, const std::string& a, const std::string& b, bool undo) {
  const std::string importId = "20260301T0Z-3-" + std::to_string(n);
  JournalEntry e{undo ? "undo" : "import", undo ? "20260301T0Z-4-" + std::to_string(n) : importId, when + " +0100",
                 "report " + std::to_string(n) + ".csv", {}, {}};
  const std::string zero = " 0.00000000000000E+0000";
  auto author = [&](const std::string& before, const std::string& after) {
    e.authors.push_back({"Jan", " 1.00000000000000E+0002", before, after, "", "", ""});
  };
  e.fields = {{undo ? "undoes" : "file-digest", undo ? importId : "ab"}, {"records", "2"}};
  int row = 2;
  for (const std::string& record : {a, b}) {
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
             {"record", record}, {"from", "x"}, {"digest-before", "1"}, {"digest-after", "2"}, {"price", "150"},
             {"sold-before", "0"}, {"pieces", undo ? "-3" : ""}, {"authors", "1"}})
      if (!v.empty()) e.fields.push_back({k, v});
    const int rows = undo ? 0 : record == a ? 2 : 1;
    if (undo) author(" 3.90000000000000E+0002", zero);
    for (int i = 0; i < rows; ++i) {
      e.fields.push_back({"row", std::to_string(row++)});
      e.fields.push_back({"ref", "F,\"" + std::to_string(row)});
      e.fields.push_back({"pieces", std::to_string(i + 1)});
      e.fields.push_back({"sold-after", std::to_string(i + 1)});
      author(zero, " 1.30000000000000E+0002");
    }
  }
  return EntryText(e);
}

// Records of odd names (a comma and a quote, code page letters, brackets),
// over days whose events lie on both sides of midnight; now and then an
// import of two of them, and its undo.
std::string OddJournal(int from, int count) {
  const std::vector<std::string> records = {"ATLAS", "A,B\"C", "\x8e\x99K", "(X)", "hra.1"};
  const std::vector<std::string> times = {"2026-03-01 23:59:59", "2026-03-02 00:00:00", "2026-03-02 12:30:00",
                                          "2026-03-02 23:59:59", "2026-03-03 00:00:00", "2026-03-04 08:00:00"};
  std::string text;
  for (int n = from; n < from + count; ++n) {
    const std::string& when = times[static_cast<size_t>(n / 3) % times.size()];
    text += Event(n, when, records[static_cast<size_t>(n) % records.size()]);
    if (n % 7 == 3 || n % 7 == 5)
      text += RecordsChange(n - n % 7, when, records[static_cast<size_t>(n / 7) % records.size()],
                            records[static_cast<size_t>(n / 7 + 1) % records.size()], n % 7 == 5);
  }
  return text;
}

TEST_F(SummaryTest, AFilteredListingFromTheSummaryIsTheOneFromTheJournal) {
  // Names are given in another case than stored, with the directory before them, or in UTF-8 for a
  // record stored in code page bytes.
  const std::vector<std::vector<std::string>> filters = {
      {"--from", "2026-03-02"},
      {"--to", "2026-03-02"},
      {"--from", "2026-03-02", "--to", "2026-03-03"},
      {"atlas"},
      {"DISKY/A,B\"C", "--to", "2026-03-02"},
      {"\u00c4\u00d6K", "(X)", "--from", "2026-03-03"},
      {"HRA.1", "--from", "2026-03-04"},
  };
  const std::string before = "# journal\n" + OddJournal(0, 60);
  journal = before + OddJournal(60, 20);
  // The words are copied because the second pass adds "--csv" to them; the plain form must be the
  // first pass.
  for (std::vector<std::string> words : filters) {
    for (const bool csv : {false, true}) {
      if (csv) words.push_back("--csv");
      SCOPED_TRACE(::testing::PrintToString(words));
      const std::string at = csv ? Csv + ".at" : Table + ".at";
      // A summary of the journal's first events, then more appended.
      WriteFileBytes(JournalPath, before);
      Fresh(csv ? std::vector<std::string>{"--csv"} : std::vector<std::string>{});
      // The ".at" file holds the count of journal bytes covered, between spaces. Finding the size
      // of the first 60 events there proves that the next listing has something to extend.
      ASSERT_NE(ReadFileBytes(at).find(" " + std::to_string(before.size()) + " "), std::string::npos);
      WriteFileBytes(JournalPath, journal);
      const Listed extended = History(words);
      EXPECT_NE(ReadFileBytes(at).find(" " + std::to_string(journal.size()) + " "), std::string::npos)
          << "a filtered listing extends the summary";
      const Listed summarised = History(words);
      const Listed fresh = Fresh(words);
      // A single line would be a heading with no events, and the comparisons below would prove
      // little. Empty output fails as well, since both sides are then npos.
      EXPECT_NE(fresh.out.find('\n'), fresh.out.size() - 1) << "some events pass the filter";
      EXPECT_TRUE(FileExists(at)) << "a filtered listing makes the summary too";
      for (const Listed& listed : {extended, summarised}) {
        EXPECT_EQ(listed.status, 0);
        EXPECT_EQ(listed.err, "");
        EXPECT_EQ(listed.out, fresh.out);
      }
    }
  }
  // The summary made before the append, extended by a filtered listing.
  Fresh();
  journal += OddJournal(80, 7);
  WriteFileBytes(JournalPath, journal);
  const Listed extended = History({"--to", "2026-03-02"});
  EXPECT_EQ(extended.out, Fresh({"--to", "2026-03-02"}).out);
  EXPECT_EQ(History().out, Fresh().out);
}

TEST_F(SummaryTest, ARecordNameThatShowsASpaceIsNotSummarised) {
  // The explicit length 3 keeps the NUL byte and the B after it, which a plain literal would lose.
  journal += Sale(3, "A B") + Sale(4, std::string("A\0B", 3)) + Sale(5, "A");
  WriteFileBytes(JournalPath, journal);
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{}, std::vector<std::string>{"A"}, std::vector<std::string>{"A B", "--csv"}}) {
    // Starting with no summary files, the checks below show that this listing made none, in either
    // form.
    const Listed listed = Fresh(words);
    EXPECT_FALSE(FileExists(Table + ".at"));
    EXPECT_FALSE(FileExists(Csv + ".at"));
    EXPECT_EQ(History(words).out, listed.out);
  }
  // Asking for record A must not bring in the records whose names merely begin with it.
  EXPECT_EQ(History({"A"}).out.find("A B"), std::string::npos);
  EXPECT_NE(History({"A B"}).out.find("DISKY/A B"), std::string::npos);
}

}  // namespace

// A journal long enough to be read in several parts (commands/journal_events.h)
// is listed whole, each part once: entries that list alike, the listing that
// of one of them repeated, the damaged ones warned of at their lines.
TEST_F(SummaryTest, ALongJournalIsListedInItsOrder) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--damaged-ok"}, std::vector<std::string>{"--csv", "--damaged-ok"}}) {
    WriteFileBytes(JournalPath, "# journal\n" + Sale(1));
    const std::string one = Fresh(words).out;
    const size_t header = one.find('\n') + 1;
    std::string longJournal = "# journal\n", expected = one.substr(0, header);
    for (int n = 0; longJournal.size() < (5u << 20); ++n) {
      // The same event under ids of its own; every 1000th a warning.
      std::string e = EntryText({"sale", "20260301T0Z-9-" + std::to_string(n), "2026-03-01 10:00:00 +0100", "ATLAS",
                                 {{"pieces", "1"}, {"price", "150"}},
                                 {{"Jan", " 1.00000000000000E+0002", " 0.00000000000000E+0000",
                                   " 1.30000000000000E+0001", "", "", ""}}});
      if (n % 1000 == 999) e[e.find("pieces\t1") + 7] = '2';
      else expected += one.substr(header);
      longJournal += e;
    }
    WriteFileBytes(JournalPath, longJournal);
    const Listed fresh = Fresh(words);
    EXPECT_EQ(fresh.out, expected);
    EXPECT_NE(fresh.err.find("line 4997: a damaged entry is left out"), std::string::npos);
    // The damaged entries keep the summary from being written: listed again, alike.
    EXPECT_FALSE(FileExists(std::string(JournalDirectory) + (words.size() == 1 ? "/history.table.at" : "/history.csv.at")));
    EXPECT_EQ(History(words).out, expected);
  }
}

// A long journal without damage: its first listing, written out while the
// parts are still read, is the entries' listings in their order, and the
// summary it leaves holds those very bytes for the next listing.
TEST_F(SummaryTest, ALongJournalIsSummarisedInItsOrder) {
  for (const std::vector<std::string>& words : {std::vector<std::string>{}, std::vector<std::string>{"--csv"}}) {
    // The listing of each of a few kinds of entry alone, without the header.
    auto entry = [](int n) {
      const std::string k = std::to_string(n % 7 + 1);
      return EntryText({"sale", "20260301T0Z-8-" + std::to_string(n), "2026-03-0" + k + " 10:00:00 +0100",
                        "R" + k, {{"pieces", k}, {"price", "150"}},
                        {{"Jan", " 1.00000000000000E+0002", " 0.00000000000000E+0000", " 1.30000000000000E+000" + k,
                          "", "", ""}}});
    };
    std::vector<std::string> alone;
    std::string header;
    for (int k = 0; k < 7; ++k) {
      WriteFileBytes(JournalPath, "# journal\n" + entry(k));
      const std::string out = Fresh(words).out;
      header = out.substr(0, out.find('\n') + 1);
      alone.push_back(out.substr(header.size()));
    }
    std::string longJournal = "# journal\n", expected = header;
    for (int n = 0; longJournal.size() < (5u << 20); ++n) {
      longJournal += entry(n);
      expected += alone[static_cast<size_t>(n % 7)];
    }
    WriteFileBytes(JournalPath, longJournal);
    const Listed fresh = Fresh(words);
    EXPECT_EQ(fresh.status, 0);
    EXPECT_EQ(fresh.out, expected);
    EXPECT_EQ(fresh.err, "");
    EXPECT_EQ(ReadFileBytes(std::string(JournalDirectory) + (words.empty() ? "/history.table" : "/history.csv")), expected);
    EXPECT_EQ(History(words).out, expected);
  }
}
