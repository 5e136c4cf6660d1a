// A failure as a value: what a file call, a stream, the record reader, the
// journal or a commit gives back instead of ending the program. The screens
// turn it into the runtime error stop (shell/runtime_error.h); a command
// reports it in words (the DOS error number's words, the path, what was
// being done).
#pragma once

#include <string>
#include <utility>

struct Failure {
  Failure() = default;
  // A failed call: its error number, the path and what was being done.
  Failure(int c, std::string p, std::string what = {}) : code(c), path(std::move(p)), item(std::move(what)) {}
  // A failure at a line of a file.
  Failure(int c, std::string p, int at, std::string what) : code(c), path(std::move(p)), line(at), item(std::move(what)) {}

  int code = 0;       // the DOS error number (base/dos_error.h), 0 when nothing failed
  std::string path;   // the file or directory that failed, when known
  int line = 0;       // the line of that file (1 is the first), 0 when no line was read
  std::string item;   // what was being read or done: "price", "lock", "append", "sync", ...

  explicit operator bool() const { return code != 0; }
};
