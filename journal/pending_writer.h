// The writer of the pending marker and of its entry into the journal
// (journal/pending_marker.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/worker.h"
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
  // grows: each full block goes to a thread of the writer's own, which
  // writes it and takes it into the entry's check while the caller goes on
  // (BlocksQueued blocks wait at most; an entry that fits one block is
  // written by the caller itself, no thread started). A failed write shows
  // at the first block handed on after it or at EntryCheck (BlocksQueued
  // blocks later at most), and at every later call; nothing after it is
  // written.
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

  // The blocks written to the journal: one write each (a block is handed on
  // once it holds this many bytes or more).
  static constexpr size_t BlockSize = 64 * 1024;
  // The blocks handed on that wait to be written: enough that neither the
  // caller nor the writing thread waits for the other at every block (a
  // block is written about as fast as it is made), and that a buffer comes
  // back to the caller only once the writing thread's core has let go of
  // it: 2 MiB, more than that core keeps near (with 8 the caller, filling
  // lines the other core had just read, took a third longer).
  static constexpr size_t BlocksQueued = 32;

 private:
  int markerFd_ = -1;
  int journalFd_ = -1;
  MarkerRole role_ = MarkerRole::CommitPoint;
  bool journalCreated_ = false;  // the journal is new: its name is not on the disk yet
  bool wrote_ = false;     // bytes of the entry were given
  // The entry's text not yet handed on is its Batch(): full blocks are
  // handed on to its thread, which writes them (WriteBlock). Made anew for
  // each entry, ended before the journal is cut back or closed.
  std::optional<Worker> blocks_;
  // The block writer's from the first block handed on until the wait for
  // the last (WriteOut), the caller's outside it.
  size_t leadInBlock_ = 0;  // the bytes before the entry at the next block's start (not in its check)
  EntryHash check_;         // of the entry's bytes, from BEGIN on, as they are written
  int64_t unstarted_ = 0;   // bytes written since the disk was last told to start (NoteWritten)
  // The caller's.
  std::string chain_;
  Failure failure_;         // the first failed write, once the caller has seen it
  PendingMarker written_;
  std::string& Out() { return blocks_->Batch(); }
  JournalError Added(size_t had);     // counts what was added to Out(), hands on a full block
  JournalError WriteOut();            // every byte given written, the writer's thread idle
  Failure WriteBlock(std::string_view block);  // the block writer's work
  void EndBlocks();                   // the block in hand written, the writer's thread ended
  void Close();
};
