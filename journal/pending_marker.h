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
// The first line is written as DISKY/.tvkplaty/pending.tmp before the first
// byte of the entry, so that a program stopped while writing the entry
// leaves the size to cut the journal back to. When the whole entry (BEGIN to
// the line before END) is in the journal and synced, the second line
// follows, naming where the entry stands and its END line's figures, and the
// marker is renamed to pending. After the commit point the END line is
// appended (first cut back to the entry's end, so that an append interrupted
// and made again never leaves it twice) and synced, and the marker is
// removed. Whoever is about to change records looks for the marker (a stat)
// and at the journal's last bytes under the records lock and settles what it
// finds (recovery, journal/recovery.h).
//
// What is synced depends on what the marker is to the change (MarkerRole,
// journal/pending_writer.h):
//   - a change whose record's content decides (a sale, a payout, a new
//     record, an edit): the marker is a hint, never synced, which serves a
//     program that was killed (the kernel keeps every file). After a power
//     loss the journal speaks instead: the entry synced before the commit
//     point stands at its end without its END line (FindUnfinishedEntry),
//     and is settled by the record as the marker would have been; bytes of
//     an entry not whole go. A marker that comes back (its removal not
//     synced) names an entry whose END line stands in place: that is never
//     cut (EntryStandsComplete). Its removal can reach the disk only after
//     the END line, which is synced before it is removed.
//   - a change of several records: the marker in place is its commit
//     point. Its PENDING line and name are synced before the entry's first
//     byte, its JOURNAL line and name before the records are put in place,
//     its removal after the END line.
//
// Markers left by an earlier version hold the whole entry after their
// PENDING line instead of the JOURNAL line, with nothing of it in the
// journal yet; they are settled by copying that entry into the journal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "journal/journal_entry.h"
#include "journal/journal_paths.h"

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

// Whether a marker exists (one stat).
bool PendingExists();
// Reads the marker and its entry's header and fields; a marker or entry that
// is torn gives code 0 and returns false in whole.
JournalError ReadPending(PendingMarker& marker, bool& whole);
// Completes the marker's entry in the journal (cut back to the entry's end,
// its END line appended; for an earlier version's marker: cut back to
// marker.journalSize and the entry copied in), then appends note (a recovery
// entry, or nothing) with its chain, syncs the journal, removes the marker and syncs its
// directory: the event is journalled exactly once however often this is
// interrupted and made again.
JournalError SettlePending(const PendingMarker& marker, const JournalEntry* note = nullptr);
// The same without a note, for the change that wrote the marker just now as
// a hint (MarkerRole::Hint), except that the marker's removal is not synced.
// The END line is synced before the marker goes, so a marker that a power
// loss brings back names an entry whose END line stands in place
// (EntryStandsComplete): recovery then only removes it.
JournalError SettleOwnPending(const PendingMarker& marker);
// For a marker ReadPending found whole: whether the journal holds its END
// line in place after its entry, so that the change was completed and its
// entry must stay, whatever the record holds now.
JournalError EntryStandsComplete(const PendingMarker& marker, bool& complete);
// Whether the journal ends where a whole entry ends (or holds none yet, or
// does not exist): one read of its last bytes. A journal that does not is
// settled by recovery (FindUnfinishedEntry).
bool JournalTailWhole();
// What the journal holds after its last whole entry. found: bytes that are
// no whole entry (an operation's entry without its END line, or torn bytes);
// whole: those bytes are an entry complete to the line before END, which
// marker then names as a marker in place would (its END line worked out
// from its bytes, the statement temporary when it names a statement).
// marker.journalSize is where the tail begins, less the LF or the header
// that came before it (or, when it is just before, the size pending.tmp
// names), which is what to cut back to.
JournalError FindUnfinishedEntry(PendingMarker& marker, bool& found, bool& whole);
// Cuts the journal back to marker.journalSize (so the entry goes), appends
// note (when not empty), then removes the marker without journalling its
// entry (an operation that did not happen); the directory is synced.
JournalError DropPending(const PendingMarker& marker, const JournalEntry* note = nullptr);
// Cuts the journal back to size (when it is longer) and syncs it: what an
// operation that never reached its commit point wrote of its entry goes.
JournalError CutJournalBack(int64_t size);
