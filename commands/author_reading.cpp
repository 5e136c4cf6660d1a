#include "commands/author_reading.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/work_threads.h"
#include "commands/arguments.h"
#include "commands/author_match.h"
#include "commands/journal_events.h"
#include "commands/output.h"
#include "commands/record_edit.h"
#include "commands/record_files.h"
#include "journal/journal_paths.h"

AuthorLookup LookUpAuthor(const std::string& typed, const std::vector<std::string>& records, bool allRecords) {
  const std::string name = Cp437FromTyped(typed);
  AuthorMatcher matcher(name);
  for (const std::string& record : records)
    WalkRecordFile(record, {}, [&](const RecordAuthor& a) { matcher.Offer(a.name); });
  ScanJournal(
      [&](const JournalEvent& e) {
        if (!allRecords && !ContainsRecord(records, e.record)) return;
        for (const JournalEventAuthor& a : e.authors) {
          matcher.Offer(a.name);
          if (e.kind == JournalEvent::Kind::Edit) matcher.Offer(NameBeforeEdit(e, a.name));
        }
      },
      [](const JournalProblem&) {});
  const AuthorMatch m = matcher.Result();
  AuthorLookup lookup;
  if (m.kind == AuthorMatch::Kind::Found) {
    lookup.found = true;
    lookup.name = m.name;
    return lookup;
  }
  lookup.message = AuthorMatchRefusal(m, name, allRecords ? "DISKY/" : "the records named");
  return lookup;
}

UsageFault PeriodArgument(const ParsedArguments& args, StatementPeriod& p) {
  p = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const CivilDate today{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  p.today = DateText(today);
  if (const auto year = args.Value("year")) {
    if (args.Has("from") || args.Has("to")) return {"--year is a period of its own: give it without --from and --to"};
    const std::optional<CivilDate> first = ParseDate(*year + "-01-01");
    if (year->size() != 4 || !first) return {"'" + *year + "' is not a year: give YYYY"};
    p.year = *year;
    p.from = *year + "-01-01";
    p.to = *year + "-12-31";
    return {};
  }
  DateRange range;
  if (UsageFault fault = DateRangeArgument(args, range)) return fault;
  if (!args.Has("from") && !args.Has("to")) {
    p.from = DateText(CivilDate{today.year, 1, 1});
    p.to = DateText(CivilDate{today.year, 12, 31});
    return {};
  }
  if (range.from) p.from = DateText(*range.from);
  if (range.to) p.to = DateText(*range.to);
  return {};
}

namespace {

size_t ShardOf(std::string_view record, size_t shards) { return std::hash<std::string_view>{}(record) % shards; }

// The events of one part for one shard, in the journal's order, with the
// entry (counted in the part) each comes from. The events' room is kept
// from part to part: an event is copied into one read before.
struct ShardEvents {
  std::vector<JournalEvent> events;  // the first used are the part's
  std::vector<size_t> entries;
  size_t used = 0;
};
using PartEvents = std::vector<ShardEvents>;  // one for each shard

// The room of the parts read, for the next parts: taken and given back on
// the caller's thread, under a lock all the same.
class EventRoom {
 public:
  explicit EventRoom(size_t shards) : shards_(shards) {}
  PartEvents Take() {
    std::lock_guard lock(mutex_);
    if (kept_.empty()) return PartEvents(shards_);
    PartEvents room = std::move(kept_.back());
    kept_.pop_back();
    return room;
  }
  void GiveBack(PartEvents room) noexcept {
    for (ShardEvents& s : room) {
      s.used = 0;
      s.entries.clear();
    }
    std::lock_guard lock(mutex_);
    try {
      kept_.push_back(std::move(room));
    } catch (...) {  // no room to keep it in: dropped
    }
  }

 private:
  size_t shards_;
  std::mutex mutex_;
  std::vector<PartEvents> kept_;
};

// A part of the journal read on a thread of its own: its events (of the
// records read) dealt among the shards.
class BooksPart final : public JournalPart {
 public:
  BooksPart(EventRoom& room, const std::vector<std::string>* only) : room_(room), only_(only), shards_(room.Take()) {}
  ~BooksPart() override { room_.GiveBack(std::move(shards_)); }
  BooksPart(const BooksPart&) = delete;
  BooksPart& operator=(const BooksPart&) = delete;

  void Event(const JournalEvent& e) override {
    if (only_ != nullptr && !ContainsRecord(*only_, e.record)) return;
    ShardEvents& s = shards_[ShardOf(e.record, shards_.size())];
    if (s.used == s.events.size()) s.events.emplace_back();
    s.events[s.used++] = e;
    s.entries.push_back(entry_);
  }
  void EndOfEntry() override { ++entry_; }

  // The shard's events of the entries first to end to books, in order.
  void Take(size_t shard, size_t first, size_t end, AuthorBooks& books) const {
    const ShardEvents& s = shards_[shard];
    for (auto at = std::lower_bound(s.entries.begin(), s.entries.end(), first);
         at != s.entries.end() && *at < end; ++at)
      books.Event(s.events[static_cast<size_t>(at - s.entries.begin())]);
  }

 private:
  EventRoom& room_;
  const std::vector<std::string>* only_;
  PartEvents shards_;
  size_t entry_ = 0;
};

// The shards' statements as one: an author's accounts of every shard, by
// record name as each shard's are (a record's accounts are in one shard:
// no two of an author's have the same name). The sorting is shared among
// the crew, an author at a time.
std::map<std::string, AuthorStatement> Joined(std::vector<std::map<std::string, AuthorStatement>>& shards,
                                              ThreadCrew& crew) {
  std::map<std::string, AuthorStatement> joined = std::move(shards[0]);
  if (shards.size() == 1) return joined;
  for (size_t k = 1; k < shards.size(); ++k)
    for (auto& [author, statement] : shards[k]) {
      AuthorStatement& into = joined[author];
      into.author = author;
      std::move(statement.records.begin(), statement.records.end(), std::back_inserter(into.records));
    }
  std::vector<AuthorStatement*> statements;
  for (auto& [author, statement] : joined) statements.push_back(&statement);
  std::atomic<size_t> next = 0;
  crew.Run([&](size_t) {
    for (size_t i; (i = next++) < statements.size();)
      std::sort(statements[i]->records.begin(), statements[i]->records.end(),
                [](const RecordAccount& a, const RecordAccount& b) { return a.record < b.record; });
  });
  return joined;
}

}  // namespace

AuthorReading ReadAuthorBooks(CommandContext& context, const std::vector<std::string>& records, bool allRecords,
                              const StatementPeriod& period, const std::set<std::string>* wanted,
                              const AuthorReadingShares& shares) {
  AuthorReading reading;
  const size_t shardCount = shares.shards > 0 ? shares.shards : CoreThreads();
  // The shards' statements are most of what the command holds, made on the
  // shards' threads. A thread's heap grows by what each allocation needs,
  // and every growth takes the lock of the process's memory map that the
  // other threads' page faults wait for: with a pad of 64 MiB (the most a
  // thread's heap holds) each heap is made whole at once instead (untouched
  // room, no memory used until it is).
  mallopt(M_TOP_PAD, 64 << 20);
  ThreadCrew crew(shardCount);
  // Each shard's books on its thread, made and (at the end) dropped there too.
  std::vector<std::optional<AuthorBooks>> books(shardCount);
  crew.Run([&](size_t k) { books[k].emplace(period.from, period.to, wanted); });
  EventRoom room(shardCount);
  const JournalScan scan = ScanJournalInParts(
      [&] { return std::make_unique<BooksPart>(room, allRecords ? nullptr : &records); },
      [&](JournalPart& part, size_t first, size_t end) {
        crew.Run([&](size_t k) { static_cast<const BooksPart&>(part).Take(k, first, end, *books[k]); });
      },
      [&](const JournalProblem& problem) { CommandWarning(context, problem.text); }, JournalPath, 0, 1,
      context.damagedOk ? Damage::ReadOn : Damage::Stop, shares.parts);
  if (scan.failed) {
    CommandFailure(context, context.command, scan.failure);
    reading.status = 1;
  }
  if (period.ToToday()) {
    // Each shard reads the files of its records; the failures are said in
    // the records' order.
    std::vector<char> unreadable(records.size(), 0);
    crew.Run([&](size_t k) {
      std::vector<CurrentAuthor> authors;
      std::string product;
      for (size_t i = 0; i < records.size(); ++i) {
        const std::string& name = records[i];
        if (ShardOf(name, shardCount) != k) continue;
        authors.clear();
        RecordWalk walk = WalkRecordFile(
            name, [&](const RecordHeader& h) { product = h.name; },
            [&](const RecordAuthor& a) { authors.push_back({a.name, a.share, a.balance}); });
        if (!walk.readable) {
          books[k]->Unreadable(name);
          unreadable[i] = 1;
          continue;
        }
        books[k]->Current(name, product, authors, period.today);
      }
    });
    for (size_t i = 0; i < records.size(); ++i) {
      if (!unreadable[i]) continue;
      CommandFailure(context, context.command,
                     ShownRecordPath(records[i]) + " cannot be read cleanly; it is taken as the journal last saw it "
                                                   "(run tvkplaty check)");
      reading.status = 1;
    }
  }
  const std::optional<std::string> today =
      period.ToToday() && allRecords ? std::optional<std::string>(period.today) : std::nullopt;
  std::vector<std::map<std::string, AuthorStatement>> finished(shardCount);
  crew.Run([&](size_t k) {
    finished[k] = books[k]->Finish(today);
    books[k].reset();
  });
  reading.statements = Joined(finished, crew);
  return reading;
}
