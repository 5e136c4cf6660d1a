// The writer of the pending marker and of its entry into the journal
// (journal/pending_marker.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "journal/entry_hash.h"
#include "journal/pending_marker.h"
#include "records/content_digest.h"

// --- writing the marker ----------------------------------------------------
// Written by an operation before its commit point:
//   PendingWriter w;
//   w.Create(statementTemp, role);          // pending.tmp with its PENDING line
//   w.Write(entryWriter.Begin(...)); ...    // the entry, into the journal
//   w.Commit(entryWriter.End());            // the journal synced; the JOURNAL line,
//                                           // renamed to pending
// What the marker is to the change (journal/pending_marker.h) decides which
// of its writes are synced.
enum class MarkerRole {
  // The marker in place is the commit point (a change of several records):
  // its PENDING line is synced before the entry's first byte, its JOURNAL
  // line and its name before Commit returns.
  CommitPoint,
  // The record's content decides whether the change was made (a sale, a
  // payout, a new record, an edit): the entry synced in the journal says
  // what was under way, and the marker is a hint for a program that was
  // killed, never synced.
  Hint,
};

class PendingWriter {
 public:
  PendingWriter() = default;
  PendingWriter(const PendingWriter&) = delete;
  PendingWriter& operator=(const PendingWriter&) = delete;
  ~PendingWriter();  // abandons an uncommitted marker

  JournalError Create(std::string_view statementTemp, MarkerRole role = MarkerRole::CommitPoint);
  // The entry's text, in order, written to the journal in blocks as it
  // grows (a failed write shows at once, and at every later call).
  JournalError Write(std::string_view bytes);
  // An author line (AppendAuthorLine's), made straight into the block.
  JournalError AuthorLine(std::string_view name, std::string_view share, std::string_view before,
                          std::string_view after, std::string_view paid, std::string_view postage,
                          std::string_view forfeited);
  // Every byte given is written; the check of the entry's bytes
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

 private:
  int markerFd_ = -1;
  int journalFd_ = -1;
  MarkerRole role_ = MarkerRole::CommitPoint;
  bool journalCreated_ = false;  // the journal is new: its name is not on the disk yet
  bool wrote_ = false;     // bytes of the entry were given
  // The entry's text not yet written: written out in blocks.
  std::string out_;
  size_t leadInOut_ = 0;   // the bytes before the entry at out_'s start (not in its check)
  EntryHash check_;        // of the entry's bytes, from BEGIN on, as they leave out_
  std::string chain_;
  Failure failure_;        // the first failed write
  int64_t unstarted_ = 0;  // bytes written since the disk was last told to start (NoteWritten)
  PendingMarker written_;
  JournalError Added(size_t had);     // counts what was added to out_, writes a full block
  JournalError WriteOut();            // out_ into the journal
  void Close();
};
