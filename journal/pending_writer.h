// The writer of the pending marker and of its entry into the journal
// (journal/pending_marker.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "journal/entry_hash.h"
#include "journal/pending_marker.h"
#include "numbers/number_forms.h"
#include "numbers/real6.h"
#include "records/batch_worker.h"
#include "records/content_digest.h"

// --- writing the marker ----------------------------------------------------
// Written by an operation before its commit point:
//   PendingWriter w;
//   w.Create(statementTemp);                // pending.tmp with its PENDING line, synced
//   w.Write(entryWriter.Begin(...)); ...    // the entry, into the journal
//   w.Commit(entryWriter.End());            // the journal synced; the JOURNAL line,
//                                           // synced, renamed to pending, directory synced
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
  JournalError EntryCheck(std::string& check);
  // After Create: the chain of the entry (journal/journal_chain.h), which
  // the caller writes as its first field.
  const std::string& Chain() const { return chain_; }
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
  EntryHash check_;        // of the entry's bytes, from BEGIN on, as they leave out_ (on the worker's thread)
  std::string chain_;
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
