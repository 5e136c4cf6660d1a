#include "commands/author_reading.h"

#include <ctime>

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

AuthorReading ReadAuthorBooks(CommandContext& context, const std::vector<std::string>& records, bool allRecords,
                              const StatementPeriod& period, const std::set<std::string>* wanted) {
  AuthorReading reading;
  AuthorBooks books(period.from, period.to, wanted);
  const JournalScan scan = ScanJournal(
      [&](const JournalEvent& e) {
        if (allRecords || ContainsRecord(records, e.record)) books.Event(e);
      },
      [&](const JournalProblem& problem) { CommandWarning(context, problem.text); }, JournalPath, 0, 1,
      context.damagedOk ? Damage::ReadOn : Damage::Stop);
  if (scan.failed) {
    CommandFailure(context, context.command, scan.failure);
    reading.status = 1;
  }
  if (period.ToToday()) {
    std::vector<CurrentAuthor> authors;
    std::string product;
    for (const std::string& name : records) {
      authors.clear();
      RecordWalk walk = WalkRecordFile(
          name, [&](const RecordHeader& h) { product = h.name; },
          [&](const RecordAuthor& a) { authors.push_back({a.name, a.share, a.balance}); });
      if (!walk.readable) {
        books.Unreadable(name);
        CommandFailure(context, context.command,
                       ShownRecordPath(name) + " cannot be read cleanly; it is taken as the journal last saw it (run "
                                               "tvkplaty check)");
        reading.status = 1;
        continue;
      }
      books.Current(name, product, authors, period.today);
    }
  }
  reading.statements = books.Finish(period.ToToday() && allRecords ? std::optional<std::string>(period.today)
                                                                   : std::nullopt);
  return reading;
}
