#include "commands/journal_events.h"

#include <algorithm>
#include <charconv>

#include "commands/record_files.h"
#include "journal/journal.h"
#include "numbers/number_forms.h"

namespace {

bool StoredValue(std::string_view text, Real6& value) {
  // The exponent form's sign place is a blank for a value that is not negative.
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.empty()) {
    value = Real6{};
    return true;
  }
  const std::optional<long double> x = ParseRealWord(text);
  if (!x) return false;
  const std::optional<Real6> r = TryToReal6(*x);
  if (!r) return false;
  value = *r;
  return true;
}

bool WholeValue(std::string_view text, int64_t& value) {
  value = 0;
  if (text.empty()) return true;
  // IntegerForm: an optional minus and digits.
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && p == end;
}

bool ToEvent(const JournalEntry& entry, JournalEvent& event) {
  event = JournalEvent{};
  if (entry.kind == "create")
    event.kind = JournalEvent::Kind::Create;
  else if (entry.kind == "sale")
    event.kind = JournalEvent::Kind::Sale;
  else if (entry.kind == "payout")
    event.kind = JournalEvent::Kind::Payout;
  else if (entry.kind == "recovery")
    event.kind = JournalEvent::Kind::Recovery;
  else if (entry.kind == "edit")
    event.kind = JournalEvent::Kind::Edit;
  else
    return false;
  // "2026-12-23 14:05:09 +0100"
  if (entry.localTime.size() < 19) return false;
  event.date = entry.localTime.substr(0, 10);
  event.time = entry.localTime.substr(11, 8);
  event.record = entry.record;
  event.pieces = entry.Field("pieces");
  event.price = entry.Field("price");
  event.project = entry.Field("project");
  event.paidTotal = entry.Field("paid-total");
  event.statement = entry.Field("statement");
  event.outcome = entry.Field("outcome");
  event.settledKind = entry.Field("settled-kind");
  event.digestAfter = entry.Field("digest-after");
  if (event.kind == JournalEvent::Kind::Edit) {
    event.edit = entry.Field("edit");
    for (const JournalField& f : entry.fields)
      if (f.key != "edit" && f.key != "digest-before" && f.key != "digest-after") event.fields.emplace_back(f.key, f.value);
  }
  event.authors.reserve(entry.authors.size());
  for (const JournalAuthor& a : entry.authors) {
    JournalEventAuthor author;
    author.name = a.name;
    author.hasBefore = !a.before.empty();
    author.hasAfter = !a.after.empty();
    if (!StoredValue(a.share, author.share) || !StoredValue(a.before, author.before) ||
        !StoredValue(a.after, author.after) || !WholeValue(a.paid, author.paid) ||
        !WholeValue(a.postage, author.postage))
      return false;
    event.authors.push_back(std::move(author));
  }
  return true;
}

}  // namespace

JournalScan ScanJournal(const std::function<void(const JournalEvent&)>& onEvent,
                        const std::function<void(const JournalProblem&)>& onProblem, const std::string& path,
                        int64_t from, int64_t fromLine) {
  JournalScan scan;
  scan.wholeEnd = from;
  scan.wholeEndLine = fromLine;
  JournalReader reader;
  // The reader counts lines from 1 at its start.
  const int64_t lineShift = fromLine - 1;
  if (JournalError e = reader.Open(path, from)) {
    scan.failed = true;
    scan.failure = path + ": cannot be read (error " + std::to_string(e.code) + ")";
    return scan;
  }
  JournalEntry entry;
  JournalEvent event;
  for (;;) {
    const ReadStatus status = reader.Next(entry);
    switch (status) {
      case ReadStatus::End:
        return scan;
      case ReadStatus::TornTail:
        scan.tornTailLine = reader.EntryLine() + lineShift;
        return scan;
      case ReadStatus::Failed:
        scan.failed = true;
        scan.failure = path + ": cannot be read (error " + std::to_string(reader.Error().code) + ")";
        return scan;
      case ReadStatus::TornMiddle:
        ++scan.problems;
        onProblem({reader.EntryLine() + lineShift, true,
                   path + " line " + std::to_string(reader.EntryLine() + lineShift) +
                       ": a damaged entry is left out (run tvkplaty check)"});
        continue;
      case ReadStatus::Entry:
        break;
    }
    // An entry's lines: BEGIN, its fields and authors, END.
    scan.wholeEnd = reader.EntryEnd();
    scan.wholeEndLine = reader.EntryLine() + lineShift + 2 + static_cast<int64_t>(entry.fields.size()) +
                        static_cast<int64_t>(entry.authors.size());
    if (!ToEvent(entry, event)) {
      ++scan.problems;
      onProblem({reader.EntryLine() + lineShift, false,
                 path + " line " + std::to_string(reader.EntryLine() + lineShift) +
                     ": an entry that cannot be read is left out (run tvkplaty check)"});
      continue;
    }
    event.line = reader.EntryLine() + lineShift;
    ++scan.events;
    onEvent(event);
  }
}

bool ContainsRecord(const std::vector<std::string>& names, std::string_view record) {
  for (const std::string& name : names)
    if (SameRecordName(name, record)) return true;
  return false;
}
