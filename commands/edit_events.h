// The journal's edits with every author of their record.
//
// An edit's entry holds only the authors it touches, with their places in
// the record and the number of its authors before and after
// (commands/record_edit.h); every other author is as the record's entry
// before it left it, which the record's digests prove: the edit's
// digest-before is that entry's digest-after. The readers that weigh every
// author of a record (check, the books, the author statements, history
// --author) read such an edit as the entries written before held it: an
// author line for every author before and after, in the record's order.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "commands/journal_events.h"
#include "numbers/real6.h"

class WholeEdits {
 public:
  // Each event of the journal, in order (all those of a record, whichever
  // records are followed). Gives the event to read: the event itself, or for
  // an edit of the authors it touches whose record's authors before it are
  // known, the edit with every author. An edit whose record's authors are
  // not known (no entry of the record before it, or one that left other
  // bytes or another number of authors) is given as it is (Partial()), and
  // the record's authors are not known again until an entry holds them all.
  const JournalEvent& Whole(const JournalEvent& event);

 private:
  // The authors the record's last entry left (their "after"), and its digest.
  struct KnownAuthor {
    std::string name;
    Real6 share, balance;
  };
  struct Known {
    std::string digest;
    std::vector<KnownAuthor> authors;
  };
  void Keep(Known& known, const JournalEvent& event);
  std::unordered_map<std::string, Known> records_;  // by the record's file name
  JournalEvent whole_;
};
