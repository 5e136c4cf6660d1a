// The records directory as the commands see it: which files are records, how
// one is opened, and the lock a reader takes so that it never sees a change
// half done.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/arguments.h"
#include "commands/refusal.h"
#include "commands/record_walk.h"
#include "files/error_words.h"
#include "records/content_digest.h"

// The records of DISKY/, as the file chooser offers them (ordinary files and
// links to them, hidden names left out), sorted by name. A TempFile left by a
// change that did not finish is not a record: it is reported in staleTempFile.
struct RecordList {
  bool directoryFound = false;  // DISKY/ exists and is a directory
  int error = 0;                // errno when DISKY/ could not be read
  std::vector<std::string> names;
  bool staleTempFile = false;
};
RecordList ListRecords();

// The RECORD words of a command line (NAME or DISKY/NAME, see RecordArgument
// in commands/arguments.h), each as the file name of its record: a name in
// any case of its letters names one record, as on the screens, so a name
// that is no file is taken as the record whose name differs from it only in
// the case of its letters, when there is one.
// A fault for a word that is no record's name (nothing in names then).
UsageFault RecordArguments(const std::vector<std::string>& words, std::vector<std::string>& names);

// A refusal where DISKY/ does not exist or is not a directory:
//   DISKY: no records directory here (the program works on DISKY/ under the working directory)
Refusal RecordsDirectoryHere();

// A refusal where a change could not write into DISKY/: its read-only mark
// (no write permission for its owner), honoured for root too as for a record,
// or no permission for this user, or a read-only file system:
//   DISKY: the records directory is marked read-only
Refusal RecordsDirectoryReadOnly();

// The records a command works on: the names given (as RecordArguments gives
// them), or, when none is given, every record of DISKY/ (ListRecords). A
// refusal when there is no DISKY/ or it cannot be read.
Refusal NamedOrAllRecords(std::vector<std::string>& names);

// Whether two record names are one: equal but for the case of the letters A-Z.
bool SameRecordName(std::string_view a, std::string_view b);
// The name as SameRecordName compares it: its letters in capitals.
std::string RecordKey(std::string_view name);

// "DISKY/NAME", as the commands name a record to the user (shown in UTF-8).
std::string ShownRecordPath(std::string_view name);

// The records directory's lock, shared with every other reader and excluding
// the program while it changes a record. Waits for a running change as a
// change waits for another (a few seconds). Where there is no lock file, no
// change has ever run in this directory and there is nothing to wait for.
class RecordsReadLock {
 public:
  RecordsReadLock() = default;
  RecordsReadLock(const RecordsReadLock&) = delete;
  RecordsReadLock& operator=(const RecordsReadLock&) = delete;
  ~RecordsReadLock();
  // False, with the reason in words, when the lock did not come free in time
  // or could not be taken.
  bool Take(std::string& why);

 private:
  int fd_ = -1;
};

// Opens DISKY/NAME and walks it (commands/record_walk.h). A file that cannot
// be opened or read gives a walk that is not readable, with readError set and
// one error finding for the whole file. The walk's digest is of the kind
// asked for (that of the digest it is to be compared with); with digest, the
// digest's state of the whole file is also given there (when the walk's
// digest is given at all), for a digest that goes on from it.
RecordWalk WalkRecordFile(const std::string& name, const std::function<void(const RecordHeader&)>& header,
                          const std::function<void(const RecordAuthor&)>& author,
                          DigestKind digestKind = DigestKind::Xxh3x128, ContentDigest* digest = nullptr);
