#include "commands/journal_events.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <deque>
#include <memory>
#include <system_error>
#include <thread>

#include "commands/record_files.h"
#include "files/file_calls.h"
#include "files/file_io.h"
#include "journal/journal.h"
#include "numbers/number_forms.h"
#include "records/beside_thread.h"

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

// The value of the first field of key, or empty.
std::string_view FieldOf(const JournalEntry& entry, std::string_view key) {
  for (const JournalField& f : entry.fields)
    if (f.key == key) return f.value;
  return {};
}

// The event read from entry, into an event read before: its strings and
// authors keep their room, so that reading event after event allocates
// nothing.
bool ToEvent(const JournalEntry& entry, JournalEvent& event) {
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
  const std::string_view localTime = entry.localTime;
  event.date.assign(localTime.substr(0, 10));
  event.time.assign(localTime.substr(11, 8));
  event.record.assign(entry.record);
  event.pieces.assign(FieldOf(entry, "pieces"));
  event.price.assign(FieldOf(entry, "price"));
  event.project.assign(FieldOf(entry, "project"));
  event.paidTotal.assign(FieldOf(entry, "paid-total"));
  event.statement.assign(FieldOf(entry, "statement"));
  event.outcome.assign(FieldOf(entry, "outcome"));
  event.settledKind.assign(FieldOf(entry, "settled-kind"));
  event.digestAfter.assign(FieldOf(entry, "digest-after"));
  event.edit.clear();
  event.fields.clear();
  event.line = 0;
  if (event.kind == JournalEvent::Kind::Edit) {
    event.edit.assign(FieldOf(entry, "edit"));
    for (const JournalField& f : entry.fields)
      if (f.key != "edit" && f.key != "digest-before" && f.key != "digest-after") event.fields.emplace_back(f.key, f.value);
  }
  event.authors.resize(entry.authors.size());
  for (size_t i = 0; i < entry.authors.size(); ++i) {
    const JournalAuthor& a = entry.authors[i];
    JournalEventAuthor& author = event.authors[i];
    author.name.assign(a.name);
    author.hasBefore = !a.before.empty();
    author.hasAfter = !a.after.empty();
    author.paid = author.postage = 0;
    if (!StoredValue(a.share, author.share) || !StoredValue(a.before, author.before) ||
        !StoredValue(a.after, author.after) || !WholeValue(a.paid, author.paid) ||
        !WholeValue(a.postage, author.postage))
      return false;
  }
  return true;
}

}  // namespace

namespace {

std::string UnreadableText(const std::string& path, int code) {
  return path + ": cannot be read (error " + std::to_string(code) + ")";
}

JournalProblem ProblemAt(const std::string& path, int64_t line, bool torn) {
  return {line, torn,
          path + " line " + std::to_string(line) +
              (torn ? ": a damaged entry is left out (run tvkplaty check)"
                    : ": an entry that cannot be read is left out (run tvkplaty check)")};
}

// Reads the entries of reader up to its end: every whole entry's event to
// onEvent, every entry left out to onProblem (its line, whether torn), the
// figures into scan. Lines are the reader's own count plus lineShift. A
// journal read in parts (ScanJournalInParts) ends a part that is not the
// last just before a BEGIN line: what is torn there is torn in the middle.
void ReadEntries(JournalReader& reader, bool last, int64_t lineShift, const std::string& path, JournalScan& scan,
                 const std::function<void(const JournalEvent&)>& onEvent,
                 const std::function<void(int64_t line, bool torn)>& onProblem) {
  JournalEntry entry;
  JournalEvent event;
  for (;;) {
    ReadStatus status = reader.Next(entry);
    if (status == ReadStatus::TornTail && !last) status = ReadStatus::TornMiddle;
    switch (status) {
      case ReadStatus::End:
        return;
      case ReadStatus::TornTail:
        scan.tornTailLine = reader.EntryLine() + lineShift;
        return;
      case ReadStatus::Failed:
        scan.failed = true;
        scan.failure = UnreadableText(path, reader.Error().code);
        return;
      case ReadStatus::TornMiddle:
        ++scan.problems;
        onProblem(reader.EntryLine() + lineShift, true);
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
      onProblem(reader.EntryLine() + lineShift, false);
      continue;
    }
    event.line = reader.EntryLine() + lineShift;
    ++scan.events;
    onEvent(event);
  }
}

}  // namespace

JournalScan ScanJournal(const std::function<void(const JournalEvent&)>& onEvent,
                        const std::function<void(const JournalProblem&)>& onProblem, const std::string& path,
                        int64_t from, int64_t fromLine) {
  JournalScan scan;
  scan.wholeEnd = from;
  scan.wholeEndLine = fromLine;
  JournalReader reader;
  if (JournalError e = reader.Open(path, from)) {
    scan.failed = true;
    scan.failure = UnreadableText(path, e.code);
    return scan;
  }
  // The reader counts lines from 1 at its start.
  ReadEntries(reader, true, fromLine - 1, path, scan, onEvent,
              [&](int64_t line, bool torn) { onProblem(ProblemAt(path, line, torn)); });
  return scan;
}

// --- the journal in parts ------------------------------------------------------

namespace {

// The start of the first line at or after offset at (at > 0) that begins
// with "BEGIN\t" and ends with an LF before size; size when there is none.
// The reader of a whole journal begins an entry or a torn part at every such
// line (a BEGIN line inside an entry tears it there), so a part that begins
// at one reads from there as the whole journal's reader does.
Failure PartStart(int fd, int64_t at, int64_t size, const std::string& path, int64_t& start) {
  constexpr std::string_view Mark = "\nBEGIN\t";
  constexpr size_t Window = 64 * 1024;
  std::string bytes;
  int64_t bytesStart = at - 1;  // from the LF that ends the line before
  size_t from = 0;
  for (;;) {
    const size_t mark = bytes.find(Mark, from);
    if (mark != std::string::npos && bytes.find('\n', mark + 1) != std::string::npos) {
      start = bytesStart + static_cast<int64_t>(mark) + 1;
      return {};
    }
    if (mark != std::string::npos) {
      // Its LF is further on: what comes before the mark is not needed.
      bytes.erase(0, mark);
      bytesStart += static_cast<int64_t>(mark);
      from = 0;
    } else if (bytes.size() >= Mark.size()) {
      const size_t keep = Mark.size() - 1;
      bytesStart += static_cast<int64_t>(bytes.size() - keep);
      bytes.erase(0, bytes.size() - keep);
      from = 0;
    }
    const int64_t next = bytesStart + static_cast<int64_t>(bytes.size());
    if (next >= size) {
      start = size;
      return {};
    }
    const size_t have = bytes.size();
    const size_t want = static_cast<size_t>(std::min<int64_t>(Window, size - next));
    bytes.resize(have + want);
    size_t got = 0;
    if (Failure e = ReadAt(fd, bytes.data() + have, want, next, got, path)) return e;
    bytes.resize(have + got);
    if (got == 0) {
      start = size;
      return {};
    }
  }
}

// One part being read on a thread of its own: what its thread finds besides
// the events its JournalPart takes. Lines are counted from the part's start.
struct PartInFlight {
  std::unique_ptr<JournalPart> part;
  JournalScan scan;                                  // wholeEnd -1: no whole entry
  std::vector<std::pair<int64_t, bool>> problems;    // line, torn
  int64_t lines = 0;                                 // the lines the part holds
  BesideThread thread;                               // last: ended before the rest goes

  void Read(const std::string& path, int64_t start, int64_t end, bool last) {
    scan.wholeEnd = -1;
    JournalReader reader;
    if (JournalError e = reader.Open(path, start)) {
      scan.failed = true;
      scan.failure = UnreadableText(path, e.code);
      return;
    }
    if (!last) reader.EndAt(end, {});
    ReadEntries(reader, last, 0, path, scan, [&](const JournalEvent& e) { part->Event(e); },
                [&](int64_t line, bool torn) { problems.emplace_back(line, torn); });
    lines = reader.NextLine() - 1;
  }
};

int PartThreads(int asked) {
  if (asked > 0) return asked;
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp<unsigned>(cores, 1, 8));
}

}  // namespace

JournalScan ScanJournalInParts(const std::function<std::unique_ptr<JournalPart>()>& makePart,
                               const std::function<void(JournalPart&)>& onPart,
                               const std::function<void(const JournalProblem&)>& onProblem, const std::string& path,
                               int64_t from, int64_t fromLine, const JournalParts& parts) {
  JournalScan scan;
  scan.wholeEnd = from;
  scan.wholeEndLine = fromLine;
  int fd = -1;
  struct stat st {};
  if (Failure e = OpenFile(path, O_RDONLY | O_CLOEXEC, fd)) {
    if (errno == ENOENT) return scan;  // no journal: no events
    scan.failed = true;
    scan.failure = UnreadableText(path, e.code);
    return scan;
  }
  if (Failure e = StatOpenFile(fd, st, path)) {
    (void)CloseFile(fd);
    scan.failed = true;
    scan.failure = UnreadableText(path, e.code);
    return scan;
  }
  const int64_t size = st.st_size;
  const auto threads = static_cast<size_t>(PartThreads(parts.threads));
  const int64_t partBytes = std::max<int64_t>(parts.partBytes, 1);
  std::deque<std::unique_ptr<PartInFlight>> flight;
  int64_t next = from, line = fromLine;
  bool more = true;
  Failure cut;  // a read that failed where a part was to begin: after the parts before it
  auto fail = [&](int code) {
    scan.failed = true;
    scan.failure = UnreadableText(path, code);
  };
  while (!scan.failed) {
    // As many parts in hand as there are threads; each is taken in order.
    while (more && flight.size() < threads) {
      const int64_t start = next;
      int64_t end = size;
      if (start + partBytes < size)
        if (Failure e = PartStart(fd, start + partBytes, size, path, end)) {
          cut = e;
          more = false;
          break;
        }
      const bool last = end >= size;
      auto& part = *flight.emplace_back(std::make_unique<PartInFlight>());
      part.part = makePart();
      auto read = [&part, &path, start, end, last] { part.Read(path, start, end, last); };
      try {
        part.thread = BesideThread(read);
      } catch (const std::system_error&) {
        read();  // no thread to be had: read here
      }
      next = end;
      more = !last;
    }
    if (flight.empty()) {
      if (cut) fail(cut.code);
      break;
    }
    PartInFlight& part = *flight.front();
    if (part.thread.joinable())
      if (Failure thrown = part.thread.join()) {
        fail(thrown.code);
        break;
      }
    onPart(*part.part);
    for (const auto& [at, torn] : part.problems) {
      ++scan.problems;
      onProblem(ProblemAt(path, at + line - 1, torn));
    }
    scan.events += part.scan.events;
    if (part.scan.wholeEnd >= 0) {
      scan.wholeEnd = part.scan.wholeEnd;
      scan.wholeEndLine = part.scan.wholeEndLine + line - 1;
    }
    if (part.scan.tornTailLine > 0) scan.tornTailLine = part.scan.tornTailLine + line - 1;
    if (part.scan.failed) {
      scan.failed = true;
      scan.failure = part.scan.failure;
    }
    line += part.lines;
    flight.pop_front();
  }
  // Parts still in hand after a failure are waited for (their threads end
  // with them) and dropped.
  flight.clear();
  (void)CloseFile(fd);
  return scan;
}

bool ContainsRecord(const std::vector<std::string>& names, std::string_view record) {
  for (const std::string& name : names)
    if (SameRecordName(name, record)) return true;
  return false;
}
