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

#include "base/work_threads.h"
#include "base/worker.h"
#include "commands/record_files.h"
#include "files/file_calls.h"
#include "files/file_io.h"
#include "journal/chain_proof.h"
#include "journal/entry_hash.h"
#include "journal/journal.h"
#include "journal/records_change.h"
#include "numbers/number_forms.h"

namespace {

bool StoredValue(std::string_view text, Real6& value) {
  // The exponent form's sign place is a blank for a value that is not negative.
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // An empty or blank value counts as zero, not as an error.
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
  // The number must take up the whole text: "-12" passes, while "12a", "+5" and a value too large
  // for int64_t fail.
  auto [p, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && p == end;
}

bool ToAuthor(const JournalAuthor& a, JournalEventAuthor& author) {
  author.name.assign(a.name);
  author.hasBefore = !a.before.empty();
  author.hasAfter = !a.after.empty();
  author.forfeited.assign(a.forfeited);
  return StoredValue(a.share, author.share) && StoredValue(a.before, author.before) &&
         StoredValue(a.after, author.after) && WholeValue(a.paid, author.paid) && WholeValue(a.postage, author.postage);
}

// The value of the first field of key, or empty.
std::string_view FieldOf(const JournalEntry& entry, std::string_view key) {
  for (const JournalField& f : entry.fields)
    if (f.key == key) return f.value;
  return {};
}

// The fields an event takes as the entry writes them, by their keys.
constexpr std::pair<std::string JournalEvent::*, std::string_view> EventFields[] = {
    {&JournalEvent::pieces, "pieces"},          {&JournalEvent::price, "price"},
    {&JournalEvent::project, "project"},        {&JournalEvent::paidTotal, "paid-total"},
    {&JournalEvent::statement, "statement"},    {&JournalEvent::outcome, "outcome"},
    {&JournalEvent::settledKind, "settled-kind"}, {&JournalEvent::digestAfter, "digest-after"},
    {&JournalEvent::digestBefore, "digest-before"}, {&JournalEvent::soldBefore, "sold-before"},
    {&JournalEvent::soldAfter, "sold-after"},   {&JournalEvent::sold, "sold"},
};

// The fields of an edit's entry that holds only the authors it touches
// (commands/record_edit.h).
bool IsShapeField(std::string_view key) {
  return key == "authors-before" || key == "authors-after" || key == "positions";
}

// Such an edit's counts and its authors' places; true for an entry of every
// author, which has none of them.
bool EditShape(const JournalEntry& entry, JournalEvent& event) {
  const std::string_view before = FieldOf(entry, "authors-before"), after = FieldOf(entry, "authors-after");
  if (before.empty() && after.empty()) return true;
  if (!ParseCount(before, event.authorsBefore) || !ParseCount(after, event.authorsAfter)) return false;
  std::string_view positions = FieldOf(entry, "positions");
  int64_t last = -1;
  for (JournalEventAuthor& a : event.authors) {
    const size_t blank = positions.find(' ');
    int64_t place = 0;
    if (!ParseCount(positions.substr(0, blank), place) || place < 1 || place - 1 <= last ||
        place - 1 > event.authorsBefore)
      return false;
    a.position = last = place - 1;
    positions = blank == std::string_view::npos ? std::string_view{} : positions.substr(blank + 1);
  }
  return positions.empty();
}

// The event read from entry, into an event read before: its strings and
// authors keep their room, so that reading event after event allocates
// nothing. Its line and hash are the caller's.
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
  event.id.assign(entry.id);
  for (const auto& [member, key] : EventFields) (event.*member).assign(FieldOf(entry, key));
  event.edit.clear();
  event.fields.clear();
  event.import.clear();
  event.undoes.clear();
  event.label.clear();
  event.row = 0;
  event.ref.clear();
  event.rowDate.clear();
  event.line = 0;
  event.hash.clear();
  event.authorsBefore = event.authorsAfter = -1;
  if (event.kind == JournalEvent::Kind::Edit) {
    event.edit.assign(FieldOf(entry, "edit"));
    for (const JournalField& f : entry.fields)
      if (f.key != "edit" && f.key != "digest-before" && f.key != "digest-after" && !IsShapeField(f.key))
        event.fields.emplace_back(f.key, f.value);
  }
  event.authors.resize(entry.authors.size());
  for (size_t i = 0; i < entry.authors.size(); ++i) {
    if (!ToAuthor(entry.authors[i], event.authors[i])) return false;
    event.authors[i].position = -1;
  }
  return event.kind != JournalEvent::Kind::Edit || EditShape(entry, event);
}

}  // namespace

// Between two rows of one record the digest is the row's own name, so that
// each row follows the one before it as a sale follows the sale before it.
bool RecordsChangeEvents(const JournalEntry& entry, std::vector<JournalEvent>& events) {
  events.clear();
  if (entry.localTime.size() < 19) return false;
  const bool undo = entry.kind == "undo";
  JournalEvent head;
  head.kind = JournalEvent::Kind::Sale;
  head.date = entry.localTime.substr(0, 10);
  head.time = entry.localTime.substr(11, 8);
  head.id = entry.id;
  head.label = entry.record;
  head.undoes = entry.Field("undoes");
  if (undo && head.undoes.empty()) return false;
  head.import = undo ? head.undoes : entry.id;
  size_t authorAt = 0;
  auto take = [&](JournalEvent& e, size_t n) {
    if (authorAt + n > entry.authors.size()) return false;
    for (size_t i = 0; i < n; ++i) {
      JournalEventAuthor a;
      if (!ToAuthor(entry.authors[authorAt + i], a)) return false;
      e.authors.push_back(std::move(a));
    }
    authorAt += n;
    return true;
  };
  JournalEvent record;  // the record's figures, which its rows carry on
  bool inRecord = false;
  std::string after;
  size_t authors = 0, first = 0;  // its author lines a row; its first event
  auto endRecord = [&] {
    if (!inRecord) return true;
    if (events.size() == first) return false;  // no row, or an undo's record without its authors
    events.back().digestAfter = after;
    return true;
  };
  for (const JournalField& f : entry.fields) {
    const std::string& k = f.key;
    if (k == "record") {
      if (!endRecord()) return false;
      record = head;
      record.record = f.value;
      inRecord = true;
      after.clear();
      authors = 0;
      first = events.size();
      continue;
    }
    if (!inRecord) continue;
    const bool rows = !undo && events.size() > first;
    if (!undo && k == "row") {
      JournalEvent e = record;
      if (rows) {
        JournalEvent& before = events.back();
        e.soldBefore = before.soldAfter;
        e.digestBefore = before.digestAfter = entry.id + "#" + std::to_string(events.size() - first);
      }
      if (!WholeValue(f.value, e.row)) return false;
      events.push_back(std::move(e));
    } else if (rows) {
      JournalEvent& e = events.back();
      if (k == "ref") e.ref = f.value;
      else if (k == "date") e.rowDate = f.value;
      else if (k == "pieces") e.pieces = f.value;
      else if (k == "sold-after") {
        e.soldAfter = f.value;
        if (!take(e, authors)) return false;
      }
    } else if (k == "digest-before") record.digestBefore = f.value;
    else if (k == "digest-after") after = f.value;
    else if (k == "price") record.price = f.value;
    else if (k == "sold-before") record.soldBefore = f.value;
    else if (k == "sold-after") record.soldAfter = f.value;
    else if (k == "pieces") record.pieces = f.value;
    else if (k == "authors") {
      int64_t n = 0;
      if (!WholeValue(f.value, n) || n < 0) return false;
      authors = static_cast<size_t>(n);
      if (undo) {
        // An undo's record is one event: the import's sales of it taken back.
        JournalEvent e = record;
        if (!take(e, authors)) return false;
        events.push_back(std::move(e));
      }
    }
  }
  return endRecord() && authorAt == entry.authors.size();
}

namespace {

// The events of a whole entry to onEvent, each with line and, for an entry
// of one event, check (empty for one of format 1); false, with no event
// handed out, when its figures do not read. changes and event are room kept
// from entry to entry.
bool EntryEvents(const JournalEntry& entry, const std::string& check, int64_t line, std::vector<JournalEvent>& changes,
                 JournalEvent& event, const std::function<void(const JournalEvent&)>& onEvent) {
  if (IsRecordsChange(entry.kind)) {
    if (!RecordsChangeEvents(entry, changes)) return false;
    for (JournalEvent& e : changes) {
      e.line = line;
      onEvent(e);
    }
    return true;
  }
  if (!ToEvent(entry, event)) return false;
  event.line = line;
  if (check.size() != 16) event.hash.assign(check);
  onEvent(event);
  return true;
}

std::string UnreadableText(const std::string& path, int code) {
  return path + ": cannot be read (error " + std::to_string(code) + ")";
}

std::string TornText(const std::string& path, int64_t line) {
  return path + " line " + std::to_string(line) + ": a damaged entry is left out (run tvkplaty check)";
}

std::string UnreadEntryText(const std::string& path, int64_t line) {
  return path + " line " + std::to_string(line) + ": an entry that cannot be read is left out (run tvkplaty check)";
}

std::string ChainText(const std::string& path, int64_t line, const ChainFinding& finding) {
  return path + " line " + std::to_string(line) + ": " + finding.message +
         (finding.duplicate ? "" : "; read all the same") + " (run tvkplaty check)";
}

}  // namespace

// The head the chain's proof found, its lines counted from the journal's
// start (lineShift: the lines before where the scan began).
void NoteHead(JournalScan& scan, const ChainProof& proof, int64_t lineShift) {
  scan.headId = proof.HeadId();
  scan.headHash = proof.HeadHash();
  scan.headLine = proof.HeadLine() > 0 ? proof.HeadLine() + lineShift : 0;
  scan.firstChainedLine = proof.FirstChainedLine() > 0 ? proof.FirstChainedLine() + lineShift : 0;
  scan.earlierEntries = proof.EarlierEntries();
}

// A problem: ends the scan (Damage::Stop) or goes to onProblem; true to read on.
bool TakeProblem(JournalScan& scan, Damage damage, const std::string& path, const JournalProblem& p,
                 const std::function<void(const JournalProblem&)>& onProblem) {
  ++scan.problems;
  if (damage == Damage::Stop) {
    scan.failed = scan.damaged = true;
    scan.failure = DamageStopText(p, path);
    return false;
  }
  onProblem(p);
  return true;
}

JournalScan ScanJournal(const std::function<void(const JournalEvent&)>& onEvent,
                        const std::function<void(const JournalProblem&)>& onProblem, const std::string& path,
                        int64_t from, int64_t fromLine, Damage damage) {
  JournalScan scan;
  scan.wholeEnd = from;
  scan.wholeEndLine = fromLine;
  JournalReader reader;
  ChainProof proof(path, from);
  // The reader counts lines from 1 at its start.
  const int64_t lineShift = fromLine - 1;
  auto unreadable = [&](const JournalError& e) {
    scan.failed = true;
    scan.failure = UnreadableText(path, e.code);
    return scan;
  };
  auto problem = [&](const JournalProblem& p) { return TakeProblem(scan, damage, path, p, onProblem); };
  if (JournalError e = reader.Open(path, from)) return unreadable(e);
  JournalEntry entry;
  JournalEvent event;
  std::vector<JournalEvent> changes;
  ChainFinding finding;
  auto finish = [&] {
    NoteHead(scan, proof, lineShift);
    return scan;
  };
  for (;;) {
    const ReadStatus status = reader.Next(entry);
    if (JournalError e = proof.Take(reader, status, entry, finding)) return unreadable(e);
    const int64_t line = reader.EntryLine() + lineShift;
    switch (status) {
      case ReadStatus::End:
        return finish();
      case ReadStatus::TornTail:
        scan.tornTailLine = line;
        return finish();
      case ReadStatus::Failed:
        return unreadable(reader.Error());
      case ReadStatus::TornMiddle:
        if (!problem({line, true, false, true, "", TornText(path, line)}))
          return finish();
        continue;
      case ReadStatus::Entry:
        break;
    }
    // An entry's lines: BEGIN, its fields and authors, END.
    scan.wholeEnd = reader.EntryEnd();
    scan.wholeEndLine = line + 2 + static_cast<int64_t>(entry.fields.size()) +
                        static_cast<int64_t>(entry.authors.size());
    if (finding.line > 0) {
      if (!problem({line, false, true, finding.duplicate, finding.message, ChainText(path, line, finding)}))
        return finish();
      if (finding.duplicate) continue;
    }
    int64_t events = 0;
    if (!EntryEvents(entry, reader.Check(), line, changes, event, [&](const JournalEvent& e) {
          ++events;
          onEvent(e);
        })) {
      if (!problem({line, false, false, true, "", UnreadEntryText(path, line)})) return finish();
      continue;
    }
    scan.events += events;
  }
}

std::string DamageStopText(const JournalProblem& problem, const std::string& path) {
  std::string what = problem.chain ? problem.message
                     : problem.torn ? "an entry torn in the middle of the journal"
                                    : "an entry whose figures cannot be read";
  return path + ":" + std::to_string(problem.line) + ": error: " + what +
         "; nothing is reported from a damaged journal: run tvkplaty check (--damaged-ok reports without what is "
         "damaged and names it)";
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

// What a part's thread noted of each entry or torn part it met, for the
// proof of the chain and the rules of damage on the caller's thread: what
// the reader said of it, its lines, and whether its events were read.
struct PartStep {
  ReadStatus status = ReadStatus::End;
  int64_t start = 0, end = 0, line = 0;  // line: counted from the part's start
  int64_t lines = 0;                     // a whole entry's lines
  int code = 0;                          // Failed: the error
  bool readable = true;
  int64_t events = 0;
  bool checkIsHash = false;
  uint64_t idHash = 0;  // ChainProof::IdHash of its id, worked out on the part's thread
  // The entry's check, chain field, id and kind, in the part's notes.
  struct Piece {
    size_t at = 0, size = 0;
  } check, chain, id, kind;
};

// A task on a thread of its own, as the worker of base/worker.h runs its
// work: what the task throws (std::bad_alloc) comes back as the failure
// WorkerExceptionCode, never std::terminate; where no thread can be started
// the task runs on the caller's, at once.
class PartThread {
 public:
  PartThread() = default;
  PartThread(const PartThread&) = delete;
  PartThread& operator=(const PartThread&) = delete;
  ~PartThread() {
    if (thread_.joinable()) thread_.join();
  }

  void Start(std::function<void()> task) {
    try {
      thread_ = std::thread([this, task] { failure_ = Run(task); });
    } catch (const std::system_error&) {
      failure_ = Run(task);
    }
  }
  // Once the task is done: its failure.
  Failure Join() {
    if (thread_.joinable()) thread_.join();
    return failure_;
  }

 private:
  static Failure Run(const std::function<void()>& task) noexcept {
    try {
      task();
      return {};
    } catch (const std::exception& e) {
      return Failure(WorkerExceptionCode, "", e.what());
    } catch (...) {
      return Failure(WorkerExceptionCode, "", "an exception");
    }
  }

  Failure failure_;  // the thread's until it is joined
  std::thread thread_;
};

// One part being read on a thread of its own. Lines are counted from the
// part's start.
struct PartInFlight {
  std::unique_ptr<JournalPart> part;
  std::vector<PartStep> steps;
  std::string notes;  // the texts of the steps, one after another
  int64_t lines = 0;  // the lines the part holds
  bool last = false;
  PartThread thread;  // last: ended before the rest goes

  PartStep::Piece Note(std::string_view text) {
    PartStep::Piece piece{notes.size(), text.size()};
    notes.append(text);
    return piece;
  }
  std::string_view Text(PartStep::Piece piece) const { return std::string_view(notes).substr(piece.at, piece.size); }

  void Read(const std::string& path, int64_t start, int64_t end) {
    JournalReader reader;
    if (JournalError e = reader.Open(path, start)) {
      PartStep& step = steps.emplace_back();
      step.status = ReadStatus::Failed;
      step.line = 1;
      step.code = e.code;
      return;
    }
    // A part that is not the last ends just before a BEGIN line: what is
    // torn there is torn in the middle of the journal.
    if (!last) reader.EndAt(end, {});
    JournalEntry entry;
    JournalEvent event;
    std::vector<JournalEvent> changes;
    for (;;) {
      ReadStatus status = reader.Next(entry);
      if (status == ReadStatus::TornTail && !last) status = ReadStatus::TornMiddle;
      PartStep& step = steps.emplace_back();
      step.status = status;
      step.start = reader.EntryStart();
      step.end = reader.EntryEnd();
      step.line = reader.EntryLine();
      if (status == ReadStatus::Failed) step.code = reader.Error().code;
      if (status == ReadStatus::End || status == ReadStatus::TornTail || status == ReadStatus::Failed) break;
      if (status != ReadStatus::Entry) continue;
      step.lines = 2 + static_cast<int64_t>(entry.fields.size()) + static_cast<int64_t>(entry.authors.size());
      step.check = Note(reader.Check());
      // A whole entry's check is a hash (IsHashText) or a digest of 16 digits.
      step.checkIsHash = reader.Check().size() == 64;
      step.chain = Note(FieldOf(entry, "chain"));
      step.id = Note(entry.id);
      step.idHash = ChainProof::IdHash(entry.id);
      step.kind = Note(entry.kind);
      int64_t events = 0;
      step.readable = EntryEvents(entry, reader.Check(), step.line, changes, event, [&](const JournalEvent& e) {
        ++events;
        part->Event(e);
      });
      step.events = events;
      part->EndOfEntry();
    }
    lines = reader.NextLine() - 1;
  }
};

int PartThreads(int asked) { return asked > 0 ? asked : static_cast<int>(CoreThreads()); }

}  // namespace

JournalScan ScanJournalInParts(const std::function<std::unique_ptr<JournalPart>()>& makePart,
                               const std::function<void(JournalPart&, size_t first, size_t end)>& onEntries,
                               const std::function<void(const JournalProblem&)>& onProblem, const std::string& path,
                               int64_t from, int64_t fromLine, Damage damage, const JournalParts& parts) {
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
  ChainProof proof(path, from);
  // Lines as ScanJournal's reader counts them, from 1 at from, and as the
  // journal counts them.
  const int64_t lineShift = fromLine - 1;
  int64_t partLine = 1;  // the reader's line where the part in hand begins
  bool unread = false;   // a read failed: no head, as ScanJournal gives none then
  auto fail = [&](int code) {
    unread = true;
    scan.failed = true;
    scan.failure = UnreadableText(path, code);
  };
  auto problem = [&](const JournalProblem& p) { return TakeProblem(scan, damage, path, p, onProblem); };
  // The part's steps taken in order, as ScanJournal takes what its reader
  // reads: false when the scan ends there.
  auto take = [&](PartInFlight& part) {
    size_t entry = 0, runFrom = 0;  // the entry next, and the first not yet handed on
    auto handOn = [&](size_t end) {
      if (end > runFrom) onEntries(*part.part, runFrom, end);
      runFrom = end;
    };
    constexpr size_t Ahead = 8;  // entries whose ids are looked up ahead
    for (size_t i = 0; i < part.steps.size(); ++i) {
      const PartStep& s = part.steps[i];
      if (i + Ahead < part.steps.size()) proof.Expect(part.steps[i + Ahead].idHash);
      const int64_t readerLine = s.line + partLine - 1;
      ChainFinding finding;
      if (JournalError e = proof.Take({s.status, s.start, s.end, readerLine, part.Text(s.check), s.checkIsHash,
                                       part.Text(s.chain), part.Text(s.id), part.Text(s.kind), s.idHash},
                                      finding)) {
        handOn(entry);
        fail(e.code);
        return false;
      }
      const int64_t line = readerLine + lineShift;
      switch (s.status) {
        case ReadStatus::End:
          handOn(entry);
          return !part.last;
        case ReadStatus::TornTail:
          handOn(entry);
          scan.tornTailLine = line;
          return false;
        case ReadStatus::Failed:
          handOn(entry);
          fail(s.code);
          return false;
        case ReadStatus::TornMiddle:
          handOn(entry);
          if (!problem({line, true, false, true, "", TornText(path, line)})) return false;
          continue;
        case ReadStatus::Entry:
          break;
      }
      scan.wholeEnd = s.end;
      scan.wholeEndLine = line + s.lines;
      if (finding.line > 0) {
        handOn(entry);
        if (!problem({line, false, true, finding.duplicate, finding.message, ChainText(path, line, finding)}))
          return false;
        if (finding.duplicate) {
          runFrom = ++entry;  // left out
          continue;
        }
      }
      if (!s.readable) {
        handOn(entry);
        if (!problem({line, false, false, true, "", UnreadEntryText(path, line)})) return false;
      }
      scan.events += s.events;
      ++entry;
    }
    handOn(entry);
    return !part.last;
  };
  std::deque<std::unique_ptr<PartInFlight>> flight;
  int64_t next = from;
  bool more = true;
  Failure cut;  // a read that failed where a part was to begin: after the parts before it
  for (;;) {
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
      auto& part = *flight.emplace_back(std::make_unique<PartInFlight>());
      part.part = makePart();
      part.last = end >= size;
      part.thread.Start([&part, &path, start, end] { part.Read(path, start, end); });
      next = end;
      more = !part.last;
    }
    if (flight.empty()) {
      if (cut) fail(cut.code);
      break;
    }
    PartInFlight& part = *flight.front();
    if (Failure thrown = part.thread.Join()) {
      fail(thrown.code);
      break;
    }
    if (!take(part)) break;
    partLine += part.lines;
    flight.pop_front();
  }
  // Parts still in hand after the end of the scan are waited for (their
  // threads end with them) and dropped.
  flight.clear();
  (void)CloseFile(fd);
  if (unread) return scan;
  NoteHead(scan, proof, lineShift);
  return scan;
}

// Names are compared by SameRecordName, not byte by byte here; an empty list contains nothing.
bool ContainsRecord(const std::vector<std::string>& names, std::string_view record) {
  for (const std::string& name : names)
    if (SameRecordName(name, record)) return true;
  return false;
}
