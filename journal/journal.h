// The journal: the memory of every change of money, kept beside the records.
//
// Files, all in a hidden directory of the records directory that the file
// chooser never offers (copy DISKY/ as one directory and they travel along):
//
//   DISKY/.tvkplaty/journal        append-only, one entry per event
//   DISKY/.tvkplaty/pending        the operation under way (see below); absent
//                                  when nothing is unsettled
//   DISKY/.tvkplaty/statements/    every payout statement (statement_archive.h)
//
// --- The entry format (format 1) ---------------------------------------------
//
// A text file of lines ending in LF. Fields are separated by one TAB. A line
// that starts with '#' outside an entry is a comment (the file's first line is
// such a header comment). An entry is a run of lines
//
//   BEGIN <kind> <id> <local time> <record>
//   <key> <value>                  field lines, keys of [a-z-], never "author"
//   author <name> <share> <before> <after> [<paid> <postage> <forfeited>]
//   ...                            author lines, in record order
//   END <lines> <check>
//
// Field lines and author lines may come in any order; the event's figures
// come first, then the authors, then what is known only at the end
// (digest-before and digest-after, taken as the record is read and written,
// paid-total). Entries written before put digest-before first: a reader
// finds a field by its key wherever it stands.
//
// where
//   kind        create | sale | payout | recovery
//   id          the event's own name, unique in the journal:
//               "20261223T130509Z-4242-1" (UTC time, process id, a counter)
//   local time  "2026-12-23 14:05:09 +0100" (local date and time, UTC offset)
//   record      the record's file name in DISKY/ ("ATLAS")
//   lines       the number of lines from BEGIN to the line before END
//   check       16 lowercase hex digits: the 64-bit FNV-1a digest
//               (content_digest.h) of every byte from the B of BEGIN to the
//               LF before END
//
// An entry counts only when its END line is present and both its line count
// and its check agree. A torn last entry (the program stopped while appending)
// fails that and is treated as absent; a torn entry followed by whole ones is
// reported as such and skipped (a new entry always starts on a line of its
// own, after the torn bytes).
//
// Texts (record file names, project and author names, statement names) are
// the record's own bytes (code page 437), escaped so that no byte can break a
// line or a field: "\\" for a backslash, "\t" TAB, "\n" LF, "\r" CR, and
// "\xHH" (two uppercase hex digits) for every other byte below 20h and 7Fh.
// Every other byte stands for itself.
//
// Numbers are written in the record's own text forms (numbers/number_forms.h),
// so that an "after" column and the record line it produced are the same
// characters:
//   share                 ExponentForm, as the record holds it
//   balance before        ExponentForm of the balance read
//   balance after         exactly the characters written to the record line
//                         (ExponentForm, or "0" for a balance reset by a payout)
//   pieces, price, sold   the record's forms: IntegerForm / FixedForm(x, 0)
//   paid, postage         IntegerForm (whole crowns)
//   forfeited             ExactDecimalForm: the part of the balance below a
//                         whole crown that a payout does not pay, exactly
// Compare balances by value: ToReal6(*ParseRealWord(text)) gives back the very
// Real6 of the record (15 significant digits decide every Real6 uniquely), so
// "0" and " 0.00000000000000E+0000" are the same balance.
//
// Fields by kind (a reader ignores keys it does not know; new keys may appear):
//   all record changes   digest-before, digest-after: ContentDigest of the
//                        record's bytes before and after ("none" when there
//                        was no file before)
//   create               project, price, sold
//   sale                 pieces (the pieces entered), price, sold-before,
//                        sold-after; author lines have 4 columns. The credit
//                        of an author is the program's own formula:
//                        ToReal6(share/100 * (pieces * (price - 20)) + before)
//   payout               statement (the archive file name, without directory),
//                        project, price, sold, paid-total; author lines have
//                        7 columns: paid + postage + forfeited = before - after
//                        exactly (an author not paid: 0, 0, 0 and after = before)
//   recovery             settles (the id of the interrupted event), settled-kind,
//                        outcome: finished      the event had reached its commit
//                                               point and was completed; its own
//                                               entry stands just before this one
//                                 not-made      it had not; nothing of it stays
//                                 changed-by-hand  the record is neither the old
//                                               nor the new content: left alone
//                        statement (for a payout), leftover (a temporary file
//                        left in place for a person to look at, when any),
//                        statement-lost (a finished payout whose statement
//                        had been removed by hand before it was archived)
//
// Example:
//   BEGIN	sale	20261223T130509Z-4242-1	2026-12-23 14:05:09 +0100	ATLAS
//   pieces	125
//   price	150
//   sold-before	1000
//   sold-after	1125
//   author	Jan Novak	 2.50000000000000E+0001	 0.00000000000000E+0000	 4.06250000000000E+0003
//   digest-before	9a3f0c1d22e4b5a7
//   digest-after	0b77e1c9aa0f3d12
//   END	8	5c1e0d0f3b2a8e71
//
// --- The pending marker ------------------------------------------------------
//
// An operation that changes a record writes its entry straight into the
// journal, once, before its commit point, but without the END line: until
// that line is there the entry is a torn tail, which every reader treats as
// absent. Beside it, the file DISKY/.tvkplaty/pending says what is under way:
//
//   PENDING <journal size> <temporary statement or "-">
//   JOURNAL <entry offset> <entry length> <lines> <check>
//
// The first line is written (and synced) as DISKY/.tvkplaty/pending.tmp
// before the first byte of the entry, so that a program stopped while writing
// the entry leaves the size to cut the journal back to. When the whole entry
// (BEGIN to the line before END) is in the journal and synced, the second
// line follows, naming where the entry stands and its END line's figures; the
// marker is synced and renamed to pending, and its directory synced. After
// the commit point the END line is appended (first cut back to the entry's
// end, so that an append interrupted and made again never leaves it twice)
// and the marker is removed. Whoever is about to change records looks for the
// marker (one stat, no journal read) under the records lock and settles it
// (recovery, journal/recovery.h).
//
// Markers left by an earlier version hold the whole entry after their
// PENDING line instead of the JOURNAL line, with nothing of it in the
// journal yet; they are settled by copying that entry into the journal.
//
// Everything here returns failures as values (JournalError) and never ends
// the program or touches a screen.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "records/batch_worker.h"
#include "records/content_digest.h"
#include "numbers/number_forms.h"
#include "numbers/real6.h"
#include "records/record_error.h"

// --- paths ---------------------------------------------------------------------
inline constexpr const char* JournalDirectory = "DISKY/.tvkplaty";
inline constexpr const char* JournalPath = "DISKY/.tvkplaty/journal";
inline constexpr const char* PendingPath = "DISKY/.tvkplaty/pending";
inline constexpr const char* PendingTempPath = "DISKY/.tvkplaty/pending.tmp";

// A failure of the journal: the one failure value (base/failure.h).
using JournalError = Failure;

// --- texts -----------------------------------------------------------------
// The escaped form of a text (see above) and back. UnescapeText gives false
// for a malformed escape (a lone backslash, an unknown letter, bad hex).
std::string EscapeText(std::string_view raw);
void AppendEscapedText(std::string& out, std::string_view raw);  // the same, added to out
bool UnescapeText(std::string_view escaped, std::string& raw);

// The exact decimal expansion of a finite value (every binary fraction has
// one): "0", "0.5", "-0.0000000000582076609134674072265625". No exponent, no
// rounding; at most 64 + 16384 digits, in practice a few dozen.
std::string ExactDecimalForm(long double x);
// The same by decimal limbs, for any magnitude: ExactDecimalForm takes it
// where 128 bits do not hold the digits (and tests compare the two).
std::string ExactDecimalFormByLimbs(long double x);

// The local time as an entry holds it: "2026-12-23 14:05:09 +0100".
std::string LocalTimeText(std::time_t when);
// A new event id: "20261223T130509Z-<pid>-<n>".
std::string NewEventId(std::time_t when);

// --- entries ---------------------------------------------------------------
struct JournalAuthor {
  std::string name;       // unescaped
  std::string share;      // the text forms, as written (see above)
  std::string before;     // empty for a created record
  std::string after;
  std::string paid;       // payout only; empty otherwise
  std::string postage;
  std::string forfeited;
};

struct JournalField {
  std::string key;
  std::string value;      // unescaped
};

struct JournalEntry {
  std::string kind;       // "create", "sale", "payout", "recovery"
  std::string id;
  std::string localTime;
  std::string record;     // unescaped
  std::vector<JournalField> fields;    // in the order written
  std::vector<JournalAuthor> authors;  // empty when the reader streamed them

  // The value of a field, or empty when absent.
  std::string Field(std::string_view key) const;
};

// Builds one entry's text, line by line, with its END line. Streams: only the
// check and the line count are kept, so an entry of any size is written in
// constant memory (the caller sends each piece on as it comes).
class EntryWriter {
 public:
  EntryWriter() = default;
  EntryWriter(const EntryWriter&) = delete;
  EntryWriter& operator=(const EntryWriter&) = delete;

  // The BEGIN line.
  std::string Begin(std::string_view kind, std::string_view id, std::string_view localTime, std::string_view record);
  std::string Field(std::string_view key, std::string_view value);
  std::string Author(const JournalAuthor& a);
  // The same line from its columns (paid, postage and forfeited empty for
  // four columns), in a buffer the writer keeps: valid until its next call.
  std::string_view AuthorLine(std::string_view name, std::string_view share, std::string_view before,
                              std::string_view after, std::string_view paid = {}, std::string_view postage = {},
                              std::string_view forfeited = {});
  // The END line; the writer can then begin the next entry.
  std::string End();

  // For a caller that takes the check itself, from the very bytes it sends
  // on (PendingWriter does, a block at a time, which costs much less than
  // line by line): the writer then only counts the lines, until the next
  // Begin, and End(check) gives the END line with the caller's check.
  void LeaveCheckToCaller() { checked_ = false; }
  std::string End(uint64_t check);
  // A line of the entry made elsewhere (PendingWriter::SaleAuthor), counted.
  void CountLine() { ++lines_; }

 private:
  StreamDigest check_;  // a large entry's check is worked out beside the writer
  bool checked_ = true; // check_ takes every line
  int64_t lines_ = 0;
  std::string authorLine_;
  std::string Counted(std::string line);
};

// The whole text of a small entry at once (tests, recovery notes).
std::string EntryText(const JournalEntry& e);

// --- reading ---------------------------------------------------------------
enum class ReadStatus {
  Entry,       // a whole entry was read
  End,         // the file ends after the last whole entry
  TornTail,    // the file ends inside an entry that is not whole: treat as absent
  TornMiddle,  // bytes that are not a whole entry, followed by more: skipped,
               // reading goes on with the next call
  Failed,      // a read failed (see Error())
};

// Reads a journal from its start, entry by entry, in constant memory when
// the authors are streamed: each entry is checked whole before any of it is
// handed out.
class JournalReader {
 public:
  JournalReader() = default;
  JournalReader(const JournalReader&) = delete;
  JournalReader& operator=(const JournalReader&) = delete;
  ~JournalReader();

  // Opens the journal at path, to be read from byte offset from. A missing
  // journal reads as empty (End at once).
  JournalError Open(const std::string& path = JournalPath, int64_t from = 0);
  // After Open: reads the file as if it ended at byte offset limit and tail
  // followed there (an entry still without its END line, read with it).
  void EndAt(int64_t limit, std::string tail);
  // The next entry. With onAuthor, the author lines go to it one by one (and
  // entry.authors stays empty); without, they are collected in entry.authors.
  ReadStatus Next(JournalEntry& entry, const std::function<void(const JournalAuthor&)>& onAuthor = {});
  // Where the last entry (or torn part) began and ended, as byte offsets.
  int64_t EntryStart() const { return start_; }
  int64_t EntryEnd() const { return end_; }
  // The line number (1 is the first) where the last entry or torn part began.
  int64_t EntryLine() const { return startLine_; }
  const JournalError& Error() const { return error_; }

 private:
  int fd_ = -1;
  std::string path_;
  std::string buffer_;
  int64_t bufferStart_ = 0;  // file offset of buffer_[0]
  int64_t offset_ = 0;       // next byte to look at
  int64_t line_ = 1;         // its line number
  bool eof_ = false;         // nothing more to fetch after buffer_
  int64_t limit_ = -1;       // EndAt's limit, or -1
  std::string tail_;         // EndAt's tail
  int64_t start_ = 0, end_ = 0, startLine_ = 0;
  JournalError error_;
  // The next line without its LF; false at the end or on a failure. complete
  // is false for a last line without LF.
  bool GetLine(std::string& line, bool& complete);
  void SeekTo(int64_t offset, int64_t line);
  bool Fetch();
};

// Parses the text of one entry (BEGIN to END, each line with its LF). False
// when it is not one whole entry. For tests and small entries.
bool ParseEntry(std::string_view text, JournalEntry& entry);

// --- writing, under the records lock ------------------------------------
// Makes DISKY/.tvkplaty (and dir, when given, below it) exist, durably: a new
// directory is followed by a sync of its parent.
JournalError EnsureDirectory(const std::string& dir = JournalDirectory);
// Syncs a directory (a file system that cannot sync directories is taken as done).
JournalError SyncDirectory(const std::string& dir);
// Appends bytes to the journal and syncs it; a new journal gets its header
// comment, and its directory is synced. A journal whose last byte is not LF
// (a torn tail) gets one first, so the new entry starts on its own line.
JournalError AppendToJournal(std::string_view bytes);
// Whether what a change writes after its commit point can be written: the
// journal's directory and the journal, and withStatements the statements'
// directory, each when it exists (one that is missing is made when needed).
// Error 5 for the read-only mark (honoured for root too, as for a record),
// else the failure of access(W_OK).
JournalError CheckJournalWritable(bool withStatements);

// --- the pending marker ---------------------------------------------------
// Written by an operation before its commit point:
//   PendingWriter w;
//   w.Create(statementTemp);                // pending.tmp with its PENDING line, synced
//   w.Write(entryWriter.Begin(...)); ...    // the entry, into the journal
//   w.Commit(entryWriter.End());            // the journal synced; the JOURNAL line,
//                                           // synced, renamed to pending, directory synced
struct PendingMarker {
  int64_t journalSize = 0;   // the journal's size when the operation began
  std::string statementTemp; // the temporary statement, or empty
  bool inJournal = false;    // the entry stands in the journal (not in the marker)
  int64_t entryOffset = 0;   // where the entry begins: in the journal, or (an
                             // earlier version's marker) in the marker file
  int64_t entryLength = 0;   // in the journal: its bytes from BEGIN to the line before END
  std::string endLine;       // in the journal: the END line it still lacks
  JournalEntry entry;        // the entry's header and fields (authors not read)
};

class PendingWriter {
 public:
  PendingWriter() = default;
  PendingWriter(const PendingWriter&) = delete;
  PendingWriter& operator=(const PendingWriter&) = delete;
  ~PendingWriter();  // abandons an uncommitted marker

  JournalError Create(std::string_view statementTemp);
  // The entry's text, in order. Buffered and written to the journal beside
  // the caller, on a second thread (on the caller's where none can be
  // started); failures show at a later call or at EntryCheck.
  JournalError Write(std::string_view bytes);
  // The author lines of a sale and a payout, from the values read and
  // worked out: their forms are made beside the caller too. The caller
  // counts each line (EntryWriter::CountLine).
  // A sale's line (EntryWriter::AuthorLine of the four columns): the share
  // and the balances before and after in exponent form.
  JournalError SaleAuthor(std::string_view name, const Real6& share, const Real6& before, const Real6& after);
  // A payout's line of an author paid: the share and the balance before in
  // exponent form, after "0", the payout and the postage in whole crowns and
  // the fraction of a crown forfeited (ExactDecimalForm).
  JournalError PaidAuthor(std::string_view name, const Real6& share, const Real6& before, int32_t paid,
                          int32_t postage, long double forfeited);
  // A payout's line of an author not paid: the balance before and after the
  // same, paid, postage and forfeited "0".
  JournalError UnpaidAuthor(std::string_view name, const Real6& share, const Real6& balance);
  // Hands the text given so far to the worker now instead of when its batch
  // is full, so that it is made while the caller goes on.
  JournalError Send() { return HandOn(); }
  // Every byte handed on is written; the check of the entry's bytes
  // (EntryWriter::End(check)).
  JournalError EntryCheck(uint64_t& check);
  JournalError Commit(std::string_view endLine);
  // Cuts the journal back and removes the temporary marker (nothing is
  // reported; what fails to go is settled by the next recovery).
  void Abandon();
  // What the marker says (the entry itself is not kept), for settling the
  // marker just committed without reading it back.
  const PendingMarker& Written() const { return written_; }
  // Abandons an uncommitted marker and tells the writer's threads to end,
  // without waiting for them (the destructor waits). Nothing may follow.
  void Stop();

 private:
  int markerFd_ = -1;
  int journalFd_ = -1;
  // What the caller hands on at once: the journal's thread (worker_) makes
  // it into the entry's text.
  static constexpr size_t BatchSize = 1024 * 1024;
  bool wrote_ = false;   // bytes were handed on for the journal
  // The worker's side: the entry's text as it is made, written in blocks.
  // The caller touches it only while the worker is idle.
  std::string out_;
  size_t leadInOut_ = 0;   // the bytes before the entry at out_'s start (not in its check)
  StreamDigest check_;     // of the entry's bytes, from BEGIN on, as they leave out_ (worked out on a thread of its own)
  int error_ = 0;          // the errno of the first failed write
  int64_t unstarted_ = 0;  // bytes written since the disk was last told to start (NoteWritten)
  PendingMarker written_;
  ShareMemo shareForms_;   // the worker's: the share forms made before
  // Last, so that its thread has ended before what it works on goes.
  BatchWorker worker_{[](void* self, std::string_view batch) { return static_cast<PendingWriter*>(self)->Make(batch); },
                      this, BatchSize};
  std::string& Batch() { return worker_.Batch(); }  // what the caller hands on next
  JournalError HandOn();          // the batch to the worker (waits while it is busy)
  JournalError Drain();           // every byte handed on is in the journal
  JournalError WriteFailure() const;  // error_'s
  bool Make(std::string_view batch);  // the worker: a batch into out_, full blocks written; false once a write failed
  void WriteOut();                // the worker: out_ into the journal
  void Close();
};

// Whether a marker exists (one stat).
bool PendingExists();
// Reads the marker and its entry's header and fields; a marker or entry that
// is torn gives code 0 and returns false in whole.
JournalError ReadPending(PendingMarker& marker, bool& whole);
// Completes the marker's entry in the journal (cut back to the entry's end,
// its END line appended; for an earlier version's marker: cut back to
// marker.journalSize and the entry copied in), then appends extra (a recovery
// note, or nothing), syncs the journal, removes the marker and syncs its
// directory: the event is journalled exactly once however often this is
// interrupted and made again.
JournalError SettlePending(const PendingMarker& marker, std::string_view extra);
// Cuts the journal back to marker.journalSize (so the entry goes), appends
// note (when not empty), then removes the marker without journalling its
// entry (an operation that did not happen); the directory is synced.
JournalError DropPending(const PendingMarker& marker, std::string_view note);
// For a marker that never reached its place (pending.tmp, which must exist):
// cuts the journal back to the size its PENDING line names, when that line
// is whole, and syncs it. What the operation wrote of its entry goes.
JournalError CutBackUnfinishedEntry();
