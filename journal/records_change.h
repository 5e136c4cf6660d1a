// A change of several records journalled as one: an import of sales (all of
// its sales or none), and its undo. Needs nothing but the records layer.
//
//   LockRecords(); SettleInterrupted(now, report);   // records/rewrite.h, journal/recovery.h
//   RecordsChange change;
//   change.Begin("import", "report.csv", now, true);  // the marker begun, the entry's first lines
//   for each record n (from 1):
//     ... its new content written to ImportNewPath(n) and synced
//         (records/record_set.h), its present content kept as
//         ImportEarlierPath(n), its lines given: change.Record(...), then
//         change.Field(...) and change.AuthorLine(...) ...
//   change.Prepare();          // THE COMMIT POINT: the whole entry in the
//                              // journal, the marker in place
//   change.Commit();           // every record put in place, the rest
//
// Unlike the change of one record (journal/journalled_change.h), whose
// commit point is the rename of its TempFile, the commit point here is the
// marker put in place: the entry and every record's new content are on the
// disk before it, and the records are renamed after it. A failure or a kill
// before it leaves every record as it was and nothing of the change (the
// recovery of a marker never put in place removes the work directory and
// cuts the journal back); after it, the change is made, and what Commit does
// not complete the next recovery does: each record holding its content
// before gets the new content that waits for it, one holding the new content
// already is left so. A record that holds neither was changed by hand: it is
// left alone, named in the recovery entry, and the rest is completed.
//
// The entry, of kind "import" or "undo" (journal/journal_entry.h), holds for
// each record a group of lines that begins with "record": its file name,
// then "from" (where its new content waits), "digest-before" and
// "digest-after", then the record's own figures.
//
// An import keeps every record's content before it: the work directory,
// with the new contents renamed away, becomes ImportsDirectory/<id>, and the
// import's undo puts those contents back in place (and removes the directory).
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "journal/entry_writer.h"
#include "journal/journalled_change.h"
#include "journal/pending_writer.h"
#include "journal/records_in_place.h"

class RecordsChange {
 public:
  RecordsChange() = default;
  RecordsChange(const RecordsChange&) = delete;
  RecordsChange& operator=(const RecordsChange&) = delete;
  ~RecordsChange();  // abandons a change that did not reach its commit point

  // The marker begun and the entry's BEGIN line (label in its record's
  // place) and chain; with work, a fresh ImportWorkDirectory (an earlier
  // one, left by no living program under the records lock, removed).
  JournalError Begin(std::string_view kind, std::string_view label, std::time_t when, bool work);
  const std::string& Id() const { return id_; }
  // A field; "undoes" (an undo's import) also says which kept directory
  // goes once the records are back.
  JournalError Field(std::string_view key, std::string_view value);
  // An author line of four columns (journal/journal_entry.h).
  JournalError AuthorLine(std::string_view name, std::string_view share, std::string_view before,
                          std::string_view after);
  // A record's first lines; its figures follow.
  JournalError Record(const ChangedRecord& record);
  // The commit point. A failure: NotMade when the marker is not in place
  // (the change is abandoned), Undecided when it may be (the next recovery
  // decides; nothing more may be done now).
  CommitFailure Prepare();
  // After Prepare: every record put in place, the rest done, the marker
  // settled; the records lock is released whatever happened. A failure is
  // Made: completed at once by a recovery when it can be, else at the next.
  CommitFailure Commit();
  // Before the commit point: removes what this change wrote.
  void Abandon();

 private:
  enum class State { Idle, Writing, Prepared, Done };
  State state_ = State::Idle;
  std::string kind_, id_, undoes_;
  bool work_ = false;
  std::vector<ChangedRecord> records_;
  EntryWriter writer_;
  PendingWriter pending_;
};
