/*
 * Turns error numbers into short lower-case phrases through three separate tables, two for DOS
 * numbers and one for errno values. The same DOS number can read differently in the two: 2 is
 * "file not found" in DosErrorWords but "no such file" in ErrorWords.
 */
#include "files/error_words.h"

#include <cctype>
#include <cerrno>
#include <cstring>

const char* DosErrorWords(int n) {
  switch (n) {
    case 2:
      return "file not found";
    case 3:
      return "path not found";
    case 4:
      return "too many open files";
    case 5:
      return "access denied";
    case 8:
      return "insufficient memory";
    case 29:
      return "write fault";
    case 30:
      return "read fault";
    case 100:
      return "disk read error";
    case 101:
      return "disk full";
    case 103:
      return "file not open";
    case 106:
      return "not a number";
    case 205:
      return "number too large";
    default:
      return "error";
  }
}

std::string ErrorWords(int code) {
  switch (code) {
    case 2: return "no such file";
    case 3: return "no such directory";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 8: return "not enough memory";
    case 29: return "write fault (the disk failed)";
    case 30: return "read fault (the disk failed)";
    case 101: return "the disk is full";
    // An unlisted number stays visible: 103 becomes "error 103".
    default: return "error " + std::to_string(code);
  }
}

std::string FailureWords(int err) {
  switch (err) {
    case ENOENT:
      return "no such file";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EISDIR:
      return "is a directory";
    case ENOTDIR:
      return "is not a directory";
    case EIO:
      return "input/output error (the disk could not be read)";
    default: {
      std::string words = std::strerror(err);
      // strerror's text usually starts with a capital, unlike the phrases above. The cast keeps
      // tolower defined for a byte above 127, which a signed char would pass as a negative number.
      if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
      return words;
    }
  }
}
