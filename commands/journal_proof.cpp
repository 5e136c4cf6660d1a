/*
 * Checks journal events one at a time against what earlier events left and against figures worked
 * out afresh. Event is the way in: it compares an event with its record's remembered state, runs
 * the check for its kind, then replaces that state, so events must come in journal order. A payout
 * also leads to its archived statement, which is read and compared line by line. Differences are
 * gathered as findings and do not stop the proof. CopyOf and PayoutLine answer from what the
 * payouts seen so far have stored.
 */
#include "commands/journal_proof.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <functional>

#include "commands/record_edit.h"
#include "files/error_words.h"
#include "files/file_calls.h"
#include "files/file_io.h"
#include "journal/statement_archive.h"
#include "journal/statement_layout.h"
#include "numbers/exact_decimal.h"
#include "numbers/money.h"
#include "numbers/number_forms.h"

namespace {

// A record's name as every part of the program matches it: in any case of its letters.
std::string Folded(const std::string& name) {
  std::string folded = name;
  // Only a to z are folded; accented letters of code page 437 keep their bytes, so names differing
  // in the case of those stay separate keys.
  for (char& c : folded)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return folded;
}

// The number must fill the whole text: "12" reads, while "", " 12", "+12", "12x" and a value too
// big for 64 bits are refused. After a refusal n may still have been changed, so callers look at
// the result first.
bool Whole(const std::string& text, int64_t& n) {
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return !text.empty() && ec == std::errc() && p == text.data() + text.size();
}

// For messages only. Two balances that differ beyond the second decimal can print alike here,
// because the checks compare the Real6 values and not this text.
std::string Kc(const Real6& x) { return FixedForm(x.Value(), 2) + " Kc"; }

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

std::string StatementTotal(const std::string& text) {
  // The last title counts, so an earlier line holding the same words does not hide the real total.
  const size_t at = text.rfind(StatementTotalTitle);
  if (at == std::string::npos) return "";
  size_t i = at + StatementTotalTitle.size();
  while (i < text.size() && text[i] == ' ') ++i;
  const size_t end = text.find(",- Kc", i);
  if (end == std::string::npos) return "";
  return text.substr(i, end - i);
}

bool ReadWhole(const std::string& path, std::string& bytes, int& error) {
  int fd = -1;
  if (OpenFile(path, O_RDONLY | O_CLOEXEC, fd)) {
    // errno is copied before CloseFile, which could overwrite it. What was read is appended to
    // bytes, so callers pass an empty string.
    error = errno;
    return false;
  }
  char buffer[1 << 16];
  for (;;) {
    size_t n = 0;
    if (ReadSome(fd, buffer, sizeof buffer, n, path)) {
      error = errno;
      (void)CloseFile(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  (void)CloseFile(fd);
  return true;
}

void JournalProof::Error(int64_t line, std::string message) {
  findings_.push_back({RecordFinding::Kind::Error, static_cast<int>(line), std::move(message)});
}

void JournalProof::Carried(const JournalEvent& event, const State& before) {
  // Only bytes the previous entry left can be held to its figures: a record
  // changed by hand in between is check's warning of the record itself.
  if (event.digestBefore.empty() || event.digestBefore != before.digest) return;
  const std::string where = " of line " + std::to_string(before.line);
  auto count = [&](size_t found) {
    Error(event.line, "the record had " + std::to_string(before.authors.size()) + " authors after the entry" + where +
                          ", this entry finds " + std::to_string(found) + " in the same bytes");
  };
  if (event.Partial()) {
    // An edit of the authors it touched whose record's others are not known
    // here: only their number can be held to the entry before.
    if (before.authorsKnown && static_cast<int64_t>(before.authors.size()) != event.authorsBefore)
      count(static_cast<size_t>(event.authorsBefore));
    return;
  }
  // (Not known after an edit whose record's other authors were not.)
  if (before.authorsKnown) {
    // i walks the earlier entry's authors and moves only for authors that existed before this one.
    // If the last entry left A and B and an edit adds C between them, C is skipped, A and B meet
    // places 0 and 1, and i ends at 2.
    size_t i = 0;
    for (const JournalEventAuthor& a : event.authors) {
      if (!a.hasBefore) continue;
      // An edit's author lines hold the names after it.
      const std::string name = event.kind == JournalEvent::Kind::Edit ? NameBeforeEdit(event, a.name) : a.name;
      if (i >= before.authors.size() || before.authors[i].name != name) {
        Error(event.line, "the authors before the " + std::string(event.kind == JournalEvent::Kind::Edit ? "edit" : "change") +
                              " are not the ones the entry" + where + " left, though the record's bytes are");
        // After one wrong name the places no longer correspond, and going on would report balances
        // of different people against each other.
        return;
      }
      if (!(before.authors[i].after == a.before))
        Error(event.line, "the balance of " + Quoted(a.name) + " before it is " + Kc(a.before) + ", but the entry" +
                              where + " left " + Kc(before.authors[i].after) + " in the same bytes");
      ++i;
    }
    if (i != before.authors.size() && event.kind != JournalEvent::Kind::Create) count(i);
  }
  // A sale keeps the figure it found in soldBefore, other kinds in sold. The two are compared as
  // written, and an entry that gives none is not held to it.
  const std::string& soldNow = event.kind == JournalEvent::Kind::Sale ? event.soldBefore : event.sold;
  if (!soldNow.empty() && !before.sold.empty() && soldNow != before.sold)
    Error(event.line, "the pieces sold before it are " + soldNow + ", but the entry" + where + " left " + before.sold);
}

void JournalProof::Sale(const JournalEvent& event) {
  int64_t pieces = 0, price = 0;
  // The range is checked before the casts below, which would otherwise cut a larger number down
  // silently. Negative values within the range are accepted.
  if (!Whole(event.pieces, pieces) || !Whole(event.price, price) || pieces < INT32_MIN || pieces > INT32_MAX ||
      price < INT32_MIN || price > INT32_MAX) {
    Error(event.line, "a sale without whole pieces and price");
    return;
  }
  const int64_t net = SaleNet(static_cast<int32_t>(pieces), static_cast<int32_t>(price));
  for (const JournalEventAuthor& a : event.authors) {
    // The balance is worked out again from the author's share, the net and the balance before,
    // then must equal the stored one exactly. An empty result means the sum does not fit a Real6,
    // which counts as a difference too.
    const std::optional<Real6> expected = TryToReal6(SaleBalance(a.share, net, a.before));
    if (!expected || !(*expected == a.after))
      Error(event.line, "the credit of " + Quoted(a.name) + " is not what " + event.pieces + " pieces at " +
                            event.price + " Kc make: the balance after is " + Kc(a.after) + ", the sale makes " +
                            (expected ? Kc(*expected) : std::string("a balance too large to keep")));
  }
  // The pieces sold, as their whole forms show them.
  long double before = 0, after = 0;
  if (auto b = ParseRealWord(event.soldBefore)) before = *b;
  if (auto a = ParseRealWord(event.soldAfter)) after = *a;
  // A difference of one piece is let through, as the written forms may be rounded: from 100 with 5
  // sold, 106 passes and 107 is reported.
  if (!event.soldBefore.empty() && !event.soldAfter.empty() &&
      std::fabs(after - (before + static_cast<long double>(pieces))) > 1)
    Error(event.line, "the pieces sold go from " + event.soldBefore + " to " + event.soldAfter + ", not by the " +
                          event.pieces + " sold");
}

void JournalProof::Payout(const JournalEvent& event) {
  int64_t total = 0;
  for (const JournalEventAuthor& a : event.authors) {
    // The leading :: is needed because inside the class Payout means this method. When the balance
    // is not payable, the entry must show nothing paid, no postage and an unchanged balance; when
    // it is, the balance must end at exactly zero.
    const ::Payout p = PayoutOf(a.before.Value());
    const int64_t paid = p.payable ? p.paid : 0, postage = p.payable ? p.postage : 0;
    const bool afterRight = p.payable ? a.after.Value() == 0 : a.after == a.before;
    const bool forfeitedRight =
        a.forfeited.empty() || a.forfeited == (p.payable ? ExactDecimalForm(p.forfeited) : std::string("0"));
    if (a.paid != paid || a.postage != postage || !afterRight || !forfeitedRight)
      Error(event.line, "the payout of " + Quoted(a.name) + " from a balance of " + Kc(a.before) + " is " +
                            std::to_string(a.paid) + " Kc paid and " + std::to_string(a.postage) +
                            " Kc postage, leaving " + Kc(a.after) + "; the money rules pay " + std::to_string(paid) +
                            " Kc and keep " + std::to_string(postage) + " Kc, leaving " +
                            (p.payable ? std::string("0.00 Kc") : Kc(a.before)));
    // Adds what the entry says was paid, not what the rules give, so a wrong author's payment does
    // not also make a correctly added total look wrong.
    total += a.paid;
  }
  int64_t written = 0;
  if (!event.paidTotal.empty() && (!Whole(event.paidTotal, written) || written != total))
    Error(event.line, "the payout's total " + event.paidTotal + " Kc is not the sum of what it paid, " +
                          std::to_string(total) + " Kc");
  if (event.statement.empty()) return;
  // The first payout to name a statement keeps it. A later one is reported and returns before the
  // archive is read, so the file is compared with the first payout alone.
  auto [other, added] = statements_.try_emplace(event.statement, event.line);
  if (!added) {
    Error(event.line, "the statement \"" + event.statement + "\" is named by two payouts (the other at line " +
                          std::to_string(other->second) + "): one payout is there twice");
    return;
  }
  std::string text;
  int error = 0;
  if (ReadWhole(ArchivePath(event.statement), text, error)) {
    Statement(event, text);
    // Stored even when Statement found differences, so that CopyOf can still recognise a second
    // file with the same bytes.
    byText_.emplace(std::hash<std::string>{}(text), event.statement);
  }
  else if (error != ENOENT)  // a missing statement is check's error already
    Error(event.line, "the archived statement \"" + event.statement + "\" cannot be read: " + FailureWords(error));
}

void JournalProof::Statement(const JournalEvent& event, const std::string& text) {
  const std::vector<std::string_view> lines = StatementTextLines(text);
  const std::string named = "the archived statement \"" + event.statement + "\"";
  auto at = [](size_t i) { return " line " + std::to_string(i + 1); };
  // The fixed header positions below, and the search for the authors' lines, rely on the header
  // being complete.
  if (lines.size() < StatementHeaderLines) {
    Error(event.line, named + " is not a whole statement: it has " + std::to_string(lines.size()) +
                          " lines, fewer than its header's " + std::to_string(StatementHeaderLines));
    return;
  }
  // i counts from 0, while messages count lines from 1. A line past the end is a finding, not a
  // read out of bounds.
  auto differs = [&](size_t i, const std::string& expected) {
    if (i >= lines.size())
      Error(event.line, named + " ends before its" + at(i) + ", which the payout's entry makes \"" + expected + "\"");
    else if (lines[i] != expected)
      Error(event.line, named + at(i) + " is \"" + std::string(lines[i]) + "\", the payout's entry makes it \"" +
                            expected + "\"");
  };
  // The header: its figures are the entry's; the date, the time and the
  // gross profit (of the price before it was rounded) are the statement's own.
  differs(0, std::string(StatementTitle));
  differs(3, std::string(StatementEqualsRule));
  // (An entry that does not name a figure leaves its line unproved.)
  if (!event.project.empty()) differs(4, StatementProjectLine(event.project));
  if (!event.price.empty()) differs(5, StatementPriceLine(event.price));
  if (!event.sold.empty()) differs(6, StatementSoldLine(event.sold));
  differs(8, std::string(StatementHyphenRule));
  differs(9, std::string(StatementColumnTitles));
  differs(10, std::string(StatementHyphenRule));
  // The authors' lines, up to the rule under them: an author's line never is one.
  size_t end = StatementHeaderLines;
  while (end < lines.size() && lines[end] != StatementHyphenRule) ++end;
  const size_t listed = end - std::min(end, StatementHeaderLines);
  std::string line;
  // Stops at the shorter of the two lists; a difference in their lengths is reported once, after
  // the loop.
  for (size_t i = 0; i < event.authors.size() && i < listed; ++i) {
    const JournalEventAuthor& a = event.authors[i];
    const std::string_view expected = StatementAuthorLine(line, a.name, a.share, static_cast<int32_t>(a.paid));
    const size_t l = StatementHeaderLines + i;
    if (lines[l] != expected)
      Error(event.line, named + at(l) + " for " + Quoted(a.name) + " is \"" + std::string(lines[l]) +
                            "\", the payout's entry makes it \"" + std::string(expected) + "\" (" +
                            std::to_string(a.paid) + " Kc paid)");
  }
  if (listed != event.authors.size()) {
    std::string message = named + " has " + std::to_string(listed) + " author lines, the payout paid " +
                          std::to_string(event.authors.size()) + " authors";
    // listed is also the index of the first author without a line: with 2 lines for 3 authors,
    // authors[2] is named.
    if (listed < event.authors.size())
      message += ": the line of " + Quoted(event.authors[listed].name) + " is missing";
    else
      message += ":" + at(StatementHeaderLines + event.authors.size()) + " is no author's";
    Error(event.line, message);
  }
  // No closing rule was found, and the places of the total and the last rule are counted from it.
  if (end >= lines.size()) {
    Error(event.line, named + " ends after its authors' lines, without its total");
    return;
  }
  // The total under the rule, and the last rule.
  const std::string total = StatementTotal(text);
  int64_t said = 0, entry = 0;
  // Two readable totals that differ get the message about money. Otherwise the whole line is
  // compared, which catches a missing line or wrong spacing, so the total yields one finding at
  // most.
  if (end + 1 < lines.size() && Whole(total, said) && Whole(event.paidTotal, entry) && said != entry)
    Error(event.line, named + " says it paid " + total + " Kc, the payout " + event.paidTotal + " Kc");
  else if (!event.paidTotal.empty())
    differs(end + 1, StatementTotalLine(event.paidTotal));
  // From the rule at end, the total is at end + 1 and this last rule at end + 2, so a complete
  // statement has end + 3 lines.
  differs(end + 2, std::string(StatementHyphenRule));
  if (lines.size() > end + 3)
    Error(event.line, named + " goes on after its last rule, at" + at(end + 3));
}

void JournalProof::Undo(const JournalEvent& event) {
  // The key joins import and record, since one import can touch several records and each is given
  // back separately.
  auto found = imported_.find({event.undoes, Folded(event.record)});
  if (found == imported_.end()) {
    Error(event.line, "it undoes the import " + event.undoes + ", which the journal before it has not of this record");
    return;
  }
  const State& before = found->second;
  const std::string where = " the import " + event.undoes + " at line " + std::to_string(before.line) + " found";
  if (event.digestAfter != before.digest)
    Error(event.line, "the record's digest after the undo is " + event.digestAfter + ", not the " + before.digest +
                          where);
  bool same = event.authors.size() == before.authors.size();
  // Authors are compared by place: the balance after the undo must equal the one before the
  // import's first row, and a changed order of names fails as well.
  for (size_t i = 0; same && i < event.authors.size(); ++i)
    same = event.authors[i].name == before.authors[i].name && event.authors[i].after == before.authors[i].before;
  if (!same) Error(event.line, "the authors' balances after the undo are not the ones" + where);
  if (event.soldAfter != before.sold)
    Error(event.line, "the pieces sold after the undo are " + event.soldAfter + ", not the " + before.sold + where);
}

void JournalProof::Event(const JournalEvent& given) {
  // An edit that lists only the authors it touched is filled out where the others are known; the
  // checks below use that form.
  const JournalEvent& event = edits_.Whole(given);
  // A recovery leaves the remembered state alone, so the next change is still compared with the
  // last real one.
  if (event.kind == JournalEvent::Kind::Recovery) return;
  const std::string key = Folded(event.record);
  auto known = records_.find(key);
  // Must come before records_[key] is overwritten below, or the event would be compared with
  // itself.
  if (known != records_.end()) Carried(event, known->second);
  // An import's first row of a record: what the import found of it.
  if (!event.import.empty() && event.undoes.empty())
    imported_.try_emplace({event.import, key}, State{event.digestBefore, event.authors, event.soldBefore, event.line});
  // An undo arrives with kind Sale as well, so it is tested first; it is held to what the import
  // found, not to the sale rules.
  if (!event.undoes.empty())
    Undo(event);
  else if (event.kind == JournalEvent::Kind::Sale)
    Sale(event);
  if (event.kind == JournalEvent::Kind::Payout) Payout(event);
  // The new state is taken even if the checks found errors, so one wrong entry is not reported
  // again by each entry that correctly follows it.
  State& now = records_[key];
  now.digest = event.digestAfter;
  now.line = event.line;
  now.authors.clear();
  now.authorsKnown = !event.Partial();
  if (now.authorsKnown)
    for (const JournalEventAuthor& a : event.authors)
      if (a.hasAfter) now.authors.push_back(a);
  if (event.kind == JournalEvent::Kind::Sale)
    now.sold = event.soldAfter;
  else if (!event.sold.empty())
    now.sold = event.sold;  // an edit leaves the pieces sold as they were
}


std::string JournalProof::CopyOf(const std::string& text) const {
  // The hash only narrows the search. Different texts can share one, so each candidate's file is
  // read again and compared byte for byte; one that cannot be read is passed over.
  const auto [from, to] = byText_.equal_range(std::hash<std::string>{}(text));
  for (auto i = from; i != to; ++i) {
    std::string known;
    int error = 0;
    if (ReadWhole(ArchivePath(i->second), known, error) && known == text) return i->second;
  }
  return "";
}

int64_t JournalProof::PayoutLine(const std::string& statement) const {
  auto found = statements_.find(statement);
  // 0 can stand for none because journal lines are counted from 1.
  return found == statements_.end() ? 0 : found->second;
}
