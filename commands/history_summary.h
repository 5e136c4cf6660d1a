// The summary that history keeps beside the journal: its listing of every
// event, exactly as "tvkplaty history" (or "--csv") prints it without a
// filter, up to a point of the journal. Listing a long journal then costs a
// copy of the summary (or, filtered, a pass over its rows) and the reading of
// the entries appended since.
//
//   DISKY/.tvkplaty/history.table     the listing for a person, header first
//   DISKY/.tvkplaty/history.table.at  "tvkplaty history summary 4", then
//                                     "<listing bytes> <journal bytes> <line> <tail digest>
//                                      <listing inode> <listing mtime>"
//   DISKY/.tvkplaty/history.csv, history.csv.at   the same for --csv
//
// The journal is only ever appended to, so the summary of its first bytes
// stays true while those bytes stay: the digest of the last 4 KiB they end
// with is compared at every use, and a journal that is shorter or differs
// there (replaced, cut back and written anew) makes the summary be made anew.
// The listing file may hold more than the .at file counts (an extension cut
// short); only the counted bytes are used, and the next extension cuts the
// rest off. The listing is synced before the .at file names it; a new
// listing is written under a temporary name and takes the place of the old
// one, whose readers keep reading it. The .at file names the listing by its
// inode and modification time: a listing changed in any other way is not used.
//
// The summary is a cache: deleting it loses nothing. It is written only where
// the journal's directory exists and may be written, by one program at a time
// (a lock on that directory, never waited for); when it cannot be written,
// history lists from the journal alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "commands/output.h"

class ListingSummary {
 public:
  explicit ListingSummary(bool csv);
  ListingSummary(const ListingSummary&) = delete;
  ListingSummary& operator=(const ListingSummary&) = delete;
  ~ListingSummary();

  // Whether a summary that agrees with the journal is at hand; then it
  // covers the journal up to Covered() (the start of the entry on line
  // CoveredLine()).
  bool Load();
  int64_t Covered() const { return covered_; }
  int64_t CoveredLine() const { return coveredLine_; }
  // Writes the loaded summary's listing to out; false when it could not be read.
  bool CopyTo(Output& out);
  // Hands the loaded summary's listing to take, piece by piece; false when it
  // could not be read.
  bool ReadTo(const std::function<void(std::string_view)>& take);

  // Begins writing: an extension of the loaded summary, or (after Load gave
  // false) a new one. False when the summary cannot be written now.
  bool BeginWriting();
  // The listing that follows (all of it, header first, for a new summary).
  void Add(std::string_view text);
  // The listing now covers the journal up to the byte covered, line
  // coveredLine: synced, then named in the .at file.
  void Commit(int64_t covered, int64_t coveredLine);
  // Leaves the summary as it was (a new one unfinished is never named).
  void Abandon();

 private:
  std::string listingPath_, atPath_;
  int64_t listingBytes_ = 0, covered_ = 0, coveredLine_ = 1;
  uint64_t inode_ = 0;
  bool loaded_ = false;
  int readFd_ = -1;    // the loaded listing, open for reading
  int fd_ = -1;        // the listing, open for writing
  bool newListing_ = false;
  int lockFd_ = -1;    // the journal's directory, locked
  bool failed_ = false;
  int64_t written_ = 0;
  int64_t writeBack_ = 0;  // the bytes the disk was set to write (Add)
};
