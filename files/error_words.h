// A failed file call in words: the three vocabularies the program speaks.
#pragma once

#include <string>

// A DOS error number in the words of the runtime error stop: "file not
// found" (2), "path not found" (3), "too many open files" (4), "access
// denied" (5), "insufficient memory" (8), "write fault" (29), "read fault" (30), "disk read error"
// (100), "disk full" (101), "file not open" (103), "not a number" (106),
// "number too large" (205); "error" for any other.
const char* DosErrorWords(int n);

// A DOS error number in the words of a command's failed change: "no such
// file", "no such directory", "access denied", "the disk is full", ...
std::string ErrorWords(int code);

// An errno of a file call in the words of a command's report: "no such
// file", "permission denied", ...
std::string FailureWords(int err);
