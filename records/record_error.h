// A failure of a record file as a value: what a stream, the record reader or
// the rewrite gives back instead of ending the program. The screens turn it
// into the runtime error stop (shell/runtime_error.h); a command-line program
// can report it as it likes.
#pragma once

#include <string>

struct RecordError {
  int code = 0;       // the DOS error number (base/dos_error.h), 0 when nothing failed
  std::string path;   // the file that failed, when known
  int line = 0;       // the line of that file (1 is the first), 0 when no line was read
  std::string item;   // what was being read or done: "price", "share", "lock", ...

  explicit operator bool() const { return code != 0; }
};
