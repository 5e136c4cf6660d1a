// The authors' accounts read on several threads (the journal in parts, the
// records dealt among shards) are those of one AuthorBooks that takes every
// event of the whole journal in order and then every record: the same
// statements to the last line and exact amount, the same warnings and
// failures in the same order, wherever the parts are cut and however many
// shards there are; over a journal of many records with sales, a payout, an
// edit, a record made anew, one gone and one changed by hand, clean, torn in
// the middle, read on past the damage or stopped at it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "commands/author_books.h"
#include "commands/author_reading.h"
#include "commands/command.h"
#include "commands/output.h"
#include "commands/record_files.h"
#include "journal/journal.h"
#include "numbers/number_forms.h"
#include "support/files.h"

namespace {

std::string Exp(long double x) { return ExponentForm(TryToReal6(x)->Value()); }

std::string Exact(long double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%La", x);
  return text;
}

// Every figure of the statements, in words.
std::string Described(const std::map<std::string, AuthorStatement>& statements) {
  std::string words;
  for (const auto& [name, s] : statements) {
    words += "author " + name + " / " + s.author + "\n";
    for (const RecordAccount& a : s.records) {
      words += " record " + a.record + " " + a.product + " " + a.opening.Text() + " " + a.closing.Text() + " " +
               Exact(a.openingExact) + " " + Exact(a.closingExact) + " carried " + std::to_string(a.carried) + " " +
               a.carriedDate + " current " + std::to_string(a.current) + " " + Exact(a.share.Value()) + "\n";
      for (const StatementLine& l : a.lines)
        words += "  " + std::to_string(static_cast<int>(l.kind)) + " " + l.date + " " + Exact(l.amount) + " " +
                 l.pieces + " " + l.words + " " + std::to_string(l.netPrice) + " " + std::to_string(l.paid) + " " +
                 std::to_string(l.postage) + " " + Exact(l.share.Value()) + "\n";
    }
  }
  return words;
}

struct Read {
  std::string statements, out, err;
  int status = 0;
};

const std::vector<std::string> Authors = {"Jan", "Eva", "Petr"};

class ThreadedReading : public ::testing::Test {
 protected:
  // Records R00-R11 of two or three authors each, sold in three rounds; R03
  // paid out, Eva renamed in R05, R07 made anew, R09 no longer in DISKY/,
  // R10 changed by hand since, R11 never in the journal, R04 and R08
  // unreadable now. torn: an entry torn in the middle.
  void Make(bool torn) {
    std::map<std::string, long double> balance;  // record/author
    balance["R02/Jan"] = 100;                      // before the journal
    std::string journal;
    int id = 0;
    auto entry = [&](const std::string& kind, const std::string& date, const std::string& record,
                     std::vector<JournalField> fields, std::vector<JournalAuthor> authors) {
      JournalEntry e{kind, "20260101T0Z-1-" + std::to_string(++id), date + " 10:00:00 +0100", record,
                     std::move(fields), std::move(authors)};
      journal += EntryText(e);
    };
    auto authorsOf = [](int r) { return r % 3 == 0 ? 3 : 2; };
    auto sale = [&](int r, const std::string& date, int pieces) {
      const std::string record = RecordName(r);
      std::vector<JournalAuthor> lines;
      for (int a = 0; a < authorsOf(r); ++a) {
        const std::string key = record + "/" + Authors[a];
        const long double before = balance[key], after = before + 13 * pieces * (a + 1);
        balance[key] = after;
        lines.push_back({AuthorName(r, a), Exp(20 + a), Exp(before), Exp(after), "", "", ""});
      }
      entry("sale", date, record, {{"pieces", std::to_string(pieces)}, {"price", "150"}}, lines);
    };
    for (int round = 0; round < 3; ++round) {
      for (int r = 0; r < 11; ++r) {
        if (round == 0 && r != 2) {
          std::vector<JournalAuthor> lines;  // R02 first seen by a sale: carried
          for (int a = 0; a < authorsOf(r); ++a) lines.push_back({AuthorName(r, a), Exp(20 + a), "", "0", "", "", ""});
          entry("create", "2026-01-0" + std::to_string(1 + r % 9), RecordName(r),
                {{"digest-before", "none"}, {"project", "P" + std::to_string(r)}, {"price", "150"}}, lines);
        }
        sale(r, "2026-0" + std::to_string(2 + round) + "-1" + std::to_string(r % 10), r + round + 1);
        if (torn && round == 1 && r == 6) journal += EntryText({"sale", "x", "2026-03-16 10:00:00 +0100", "R06", {}, {}}).substr(0, 40);
      }
      if (round == 1) {
        const long double before = balance["R03/Jan"];
        JournalAuthor jan{"Jan", Exp(20), Exp(before), Exp(0), "", "", "0"};
        jan.paid = std::to_string(static_cast<int64_t>(before) - 50);
        jan.postage = "50";
        balance["R03/Jan"] = 0;
        entry("payout", "2026-03-20", "R03", {{"statement", "S R03.txt"}, {"project", "P3"}, {"price", "150"}},
              {jan, {"Eva", Exp(21), Exp(balance["R03/Eva"]), Exp(balance["R03/Eva"]), "0", "0", "0"},
               {"Petr", Exp(22), Exp(balance["R03/Petr"]), Exp(balance["R03/Petr"]), "0", "0", "0"}});
        entry("edit", "2026-03-21", "R05",
              {{"digest-before", "1"}, {"edit", "rename-author"}, {"name-before", "Eva"}, {"name-after", "Eva Nova"}},
              {{"Jan", Exp(20), Exp(balance["R05/Jan"]), Exp(balance["R05/Jan"]), "", "", ""},
               {"Eva Nova", Exp(21), Exp(balance["R05/Eva"]), Exp(balance["R05/Eva"]), "", "", ""}});
        renamed_ = true;
        for (const char* a : {"Jan", "Eva"}) balance[std::string("R07/") + a] = 0;
        entry("create", "2026-03-22", "R07", {{"digest-before", "x"}, {"project", "P7 anew"}, {"price", "150"}},
              {{"Jan", Exp(20), "", "0", "", "", ""}, {"Eva", Exp(21), "", "0", "", "", ""}});
      }
    }
    std::filesystem::create_directories(JournalDirectory);
    WriteFileBytes(JournalPath, journal);
    for (int r = 0; r < 12; ++r) {
      if (r == 9) continue;
      const std::string record = RecordName(r);
      std::vector<std::string> lines = {"P" + std::to_string(r), "150", "0"};
      for (int a = 0; a < authorsOf(r); ++a) {
        const long double b = balance[record + "/" + Authors[a]] + (r == 10 && a == 1 ? 7.25L : 0) + (r == 11 ? 3 : 0);
        lines.insert(lines.end(), {"", AuthorName(r, a), Exp(20 + a), r == 4 || r == 8 ? "no number" : Exp(b)});
      }
      std::string text;
      for (const std::string& l : lines) text += l + "\r\n";
      WriteFileBytes("DISKY/" + record, text);
    }
  }

  static std::string RecordName(int r) { return std::string("R") + (r < 10 ? "0" : "") + std::to_string(r); }
  std::string AuthorName(int r, int a) const { return renamed_ && r == 5 && a == 1 ? "Eva Nova" : Authors[a]; }

  Read Sharded(const StatementPeriod& period, bool damagedOk, const AuthorReadingShares& shares) {
    Output out, err;
    CommandContext context{{}, out, err};
    context.command = "author-statement";
    context.damagedOk = damagedOk;
    ::AuthorReading reading = ReadAuthorBooks(context, records_, true, period, nullptr, shares);
    return {Described(reading.statements), out.Text(), err.Text(), reading.status};
  }

  // One AuthorBooks, every event and then every record in order.
  std::string Whole(const StatementPeriod& period, bool damagedOk) {
    AuthorBooks books(period.from, period.to, nullptr);
    ScanJournal([&](const JournalEvent& e) { books.Event(e); }, [](const JournalProblem&) {}, JournalPath, 0, 1,
                damagedOk ? Damage::ReadOn : Damage::Stop);
    if (period.ToToday())
      for (const std::string& name : records_) {
        std::vector<CurrentAuthor> authors;
        std::string product;
        const RecordWalk walk = WalkRecordFile(
            name, [&](const RecordHeader& h) { product = h.name; },
            [&](const RecordAuthor& a) { authors.push_back({a.name, a.share, a.balance}); });
        if (walk.readable)
          books.Current(name, product, authors, period.today);
        else
          books.Unreadable(name);
      }
    return Described(books.Finish(period.ToToday() ? std::optional<std::string>(period.today) : std::nullopt));
  }

  void Expect(bool damagedOk) {
    records_ = RecordNames();
    for (const StatementPeriod& period :
         {StatementPeriod{"2026-02-01", "", "", "2026-12-31"}, StatementPeriod{"", "2026-03-15", "", "2026-12-31"}}) {
      const std::string whole = Whole(period, damagedOk);
      const Read one = Sharded(period, damagedOk, {1, {1 << 30, 1}});
      EXPECT_EQ(one.statements, whole);
      for (const AuthorReadingShares& shares :
           {AuthorReadingShares{3, {1, 3}}, AuthorReadingShares{2, {700, 4}}, AuthorReadingShares{5, {2000, 2}}}) {
        const Read many = Sharded(period, damagedOk, shares);
        EXPECT_EQ(many.statements, whole) << shares.shards << " shards, parts of " << shares.parts.partBytes;
        EXPECT_EQ(many.err, one.err);
        EXPECT_EQ(many.status, one.status);
      }
    }
  }

  TemporaryWorkingDirectory dir;
  std::vector<std::string> records_;
  bool renamed_ = false;
};

TEST_F(ThreadedReading, SharedAmongThreadsAsReadInOne) {
  Make(false);
  Expect(false);
  // The statements hold every kind of line, and the unreadable records are said in order.
  const Read r = Sharded({"", "", "", "2026-12-31"}, false, {3, {1, 3}});
  for (const char* kind : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 ", "\n  5 ", "\n  6 "})
    EXPECT_NE(r.statements.find(kind), std::string::npos) << kind << "\n" << r.statements;
  EXPECT_EQ(r.err,
            "tvkplaty author-statement: DISKY/R04 cannot be read cleanly; it is taken as the journal last saw it (run "
            "tvkplaty check)\n"
            "tvkplaty author-statement: DISKY/R08 cannot be read cleanly; it is taken as the journal last saw it (run "
            "tvkplaty check)\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(ThreadedReading, ATornJournalReadOnOrStopped) {
  Make(true);
  for (bool damagedOk : {true, false}) {
    SCOPED_TRACE(damagedOk);
    Expect(damagedOk);
    const Read r = Sharded({"", "", "", "2026-12-31"}, damagedOk, {3, {1, 3}});
    EXPECT_NE(r.err.find(damagedOk ? "warning: DISKY/.tvkplaty/journal line" : "error: an entry torn in the middle"),
              std::string::npos)
        << r.err;
  }
}

// The authors' files written on threads: listed in the authors' order, each
// the statement of its author alone.
TEST_F(ThreadedReading, EveryAuthorsFileWrittenOnThreads) {
  Make(false);
  Output out, err;
  CommandContext context{{"--all", "--from", "2026-02-01", "--dir", "out"}, out, err};
  ASSERT_EQ(AuthorStatementCommand(context), 1) << err.Text();  // R04 and R08 unreadable
  EXPECT_EQ(out.Text(), "out/Eva.txt\nout/Eva Nova.txt\nout/Jan.txt\nout/Petr.txt\n");
  for (const char* author : {"Eva", "Eva Nova", "Jan", "Petr"}) {
    Output one, oneErr;
    CommandContext words{{author, "--from", "2026-02-01"}, one, oneErr};
    EXPECT_EQ(AuthorStatementCommand(words), 1);
    EXPECT_EQ(ReadFileBytes(std::string("out/") + author + ".txt"), one.Text()) << author;
  }
}

}  // namespace
