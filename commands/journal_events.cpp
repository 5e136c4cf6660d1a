#include "commands/journal_events.h"

#include <algorithm>
#include <charconv>

#include "commands/record_files.h"
#include "journal/chain_proof.h"
#include "journal/journal.h"
#include "journal/records_change.h"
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

bool ToAuthor(const JournalAuthor& a, JournalEventAuthor& author) {
  author.name = a.name;
  author.hasBefore = !a.before.empty();
  author.hasAfter = !a.after.empty();
  author.forfeited = a.forfeited;
  return StoredValue(a.share, author.share) && StoredValue(a.before, author.before) &&
         StoredValue(a.after, author.after) && WholeValue(a.paid, author.paid) && WholeValue(a.postage, author.postage);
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
  event.id = entry.id;
  event.pieces = entry.Field("pieces");
  event.price = entry.Field("price");
  event.project = entry.Field("project");
  event.paidTotal = entry.Field("paid-total");
  event.statement = entry.Field("statement");
  event.outcome = entry.Field("outcome");
  event.settledKind = entry.Field("settled-kind");
  event.digestAfter = entry.Field("digest-after");
  event.digestBefore = entry.Field("digest-before");
  event.soldBefore = entry.Field("sold-before");
  event.soldAfter = entry.Field("sold-after");
  event.sold = entry.Field("sold");
  if (event.kind == JournalEvent::Kind::Edit) {
    event.edit = entry.Field("edit");
    for (const JournalField& f : entry.fields)
      if (f.key != "edit" && f.key != "digest-before" && f.key != "digest-after") event.fields.emplace_back(f.key, f.value);
  }
  event.authors.reserve(entry.authors.size());
  for (const JournalAuthor& a : entry.authors) {
    JournalEventAuthor author;
    if (!ToAuthor(a, author)) return false;
    event.authors.push_back(std::move(author));
  }
  return true;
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
    scan.failure = path + ": cannot be read (error " + std::to_string(e.code) + ")";
    return scan;
  };
  // A problem: ends the scan (Damage::Stop) or goes to onProblem; true to read on.
  auto problem = [&](JournalProblem p) {
    ++scan.problems;
    if (damage == Damage::Stop) {
      scan.failed = scan.damaged = true;
      scan.failure = DamageStopText(p, path);
      return false;
    }
    onProblem(p);
    return true;
  };
  if (JournalError e = reader.Open(path, from)) return unreadable(e);
  JournalEntry entry;
  JournalEvent event;
  std::vector<JournalEvent> changes;
  ChainFinding finding;
  auto finish = [&] {
    scan.headId = proof.HeadId();
    scan.headHash = proof.HeadHash();
    scan.headLine = proof.HeadLine() > 0 ? proof.HeadLine() + lineShift : 0;
    scan.firstChainedLine = proof.FirstChainedLine() > 0 ? proof.FirstChainedLine() + lineShift : 0;
    scan.earlierEntries = proof.EarlierEntries();
    return scan;
  };
  for (;;) {
    const ReadStatus status = reader.Next(entry);
    if (JournalError e = proof.Take(reader, status, entry, finding)) return unreadable(e);
    const int64_t line = reader.EntryLine() + lineShift;
    const std::string at = path + " line " + std::to_string(line);
    switch (status) {
      case ReadStatus::End:
        return finish();
      case ReadStatus::TornTail:
        scan.tornTailLine = line;
        return finish();
      case ReadStatus::Failed:
        return unreadable(reader.Error());
      case ReadStatus::TornMiddle:
        if (!problem({line, true, false, true, "", at + ": a damaged entry is left out (run tvkplaty check)"}))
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
      const std::string text = at + ": " + finding.message +
                               (finding.duplicate ? "" : "; read all the same") + " (run tvkplaty check)";
      if (!problem({line, false, true, finding.duplicate, finding.message, text})) return finish();
      if (finding.duplicate) continue;
    }
    if (IsRecordsChange(entry.kind)) {
      if (!RecordsChangeEvents(entry, changes)) {
        if (!problem({line, false, false, true, "",
                      at + ": an entry that cannot be read is left out (run tvkplaty check)"}))
          return finish();
        continue;
      }
      for (JournalEvent& e : changes) {
        e.line = line;
        ++scan.events;
        onEvent(e);
      }
      continue;
    }
    if (!ToEvent(entry, event)) {
      if (!problem({line, false, false, true, "",
                    at + ": an entry that cannot be read is left out (run tvkplaty check)"}))
        return finish();
      continue;
    }
    event.line = line;
    event.hash = reader.Check().size() == 16 ? std::string() : reader.Check();
    ++scan.events;
    onEvent(event);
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

bool ContainsRecord(const std::vector<std::string>& names, std::string_view record) {
  for (const std::string& name : names)
    if (SameRecordName(name, record)) return true;
  return false;
}
