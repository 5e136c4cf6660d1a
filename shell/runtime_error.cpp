#include "shell/runtime_error.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "base/cp437.h"
#include "base/dos_error.h"
#include "base/pending_error.h"
#include "console/ending.h"
#include "files/error_words.h"
#include "numbers/number_forms.h"
#include "records/record_layout.h"
#include "records/text_stream.h"

// The first group is a hash of the source file's name, the second its line:
// the same call site gives the same location in every build.
std::string ProgramLocation(const std::source_location& where) {
  std::string_view file = where.file_name();
  if (auto slash = file.find_last_of('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  uint32_t hash = 2166136261u;
  for (char c : file) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>((hash ^ (hash >> 16)) & 0xFFFF),
                static_cast<unsigned>(where.line() & 0xFFFF));
  return text;
}

// ---------------------------------------------------------------------------
// The words after the stop
// ---------------------------------------------------------------------------

namespace {

// The notes for after the screens (see the header).
std::string exitNotes, errorNotes, stepNote;

// Text of the code page as the screen shows it, in UTF-8: no byte of it can
// act on the terminal that shows standard error.
std::string Shown(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 32 && b < 127)
      text.push_back(c);
    else
      text += Cp437Utf8(b);
  }
  return text;
}

bool ReadOnlyMarked(const std::string& path) { return !path.empty() && HasReadOnlyMark(path.c_str()); }

bool IsRecord(const std::string& path) {
  const std::string directory = std::string(RecordsDirectory) + "/";
  return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
         path != TempFilePath && path != LockFilePath;
}

// What failed and where, and what to do, as one line:
//   tvkplaty: DISKY/HRA line 3: "12x" is not a number (run tvkplaty check DISKY/HRA)
//   tvkplaty: DISKY/ATLAS: access denied (read-only; chmod u+w DISKY/ATLAS allows changes)
struct StopCause {
  int code = 0;
  std::string path;
  int line = 0;
  std::string item;
  std::string word;      // a number word as read
  bool wordRead = false; // word holds what was read (it may be empty)
};

std::string Words(const StopCause& f) {
  std::string where = "tvkplaty: ";
  if (!f.path.empty()) {
    where += Shown(f.path);
    if (f.line > 0) where += " line " + std::to_string(f.line);
    where += ": ";
  }
  const std::string check = IsRecord(f.path) ? " (run tvkplaty check " + Shown(f.path) + ")" : " (run tvkplaty check)";
  switch (f.code) {
    case 106:
      if (f.wordRead) return where + "\"" + Shown(f.word) + "\" is not a number" + check + "\n";
      break;
    case 205:
      if (f.wordRead) return where + "\"" + Shown(f.word) + "\" is too large to keep" + check + "\n";
      return where + "a result is too large to keep in the record" + check + "\n";
    case 5:
      if (f.item == "lock")
        return where + "another program is changing the records (try again when it has finished)\n";
      if (f.item == "read-only mark" || ReadOnlyMarked(f.path))
        return where + "access denied (read-only; chmod u+w " + Shown(f.path) + " allows changes)\n";
      return where + "access denied (look at the permissions of the file and of its directory)\n";
    case 2:
      return where + "file not found\n";
    case 3:
      return where + "path not found (the program runs in the directory that holds DISKY/)\n";
    case 101:
      return where + "disk full (free some space and start again)\n";
    case 29:
    case 30:
      return where + DosErrorWords(f.code) + " (the disk reported an input/output error)\n";
    default:
      break;
  }
  std::string text = where + DosErrorWords(f.code);
  if (!f.item.empty() && f.item != "record") text += " (" + f.item + ")";
  return text + "\n";
}

// The stop itself: the error line for standard output; for standard error
// the words of the failure, and after them the note of a step made before it
// (RunProgram adds every other note to ProgramExit::said).
[[noreturn]] void Stop(int n, const std::source_location& where, const StopCause& failure) {
  errorNotes += stepNote;
  stepNote.clear();
  char number[8];
  std::snprintf(number, sizeof number, "%03d", n % 1000);
  EndProgram(n, "Runtime error " + std::string(number) + " at " + ProgramLocation(where) + ".\r\n", Words(failure));
}

}  // namespace

void ErrorStop(int n, const std::source_location& where) { Stop(n, where, StopCause{n, {}, 0, {}, {}, false}); }

void CheckError(const std::source_location& where) {
  if (ErrorPending()) StopTakenError(TakeError(), where);
}

void StopTakenError(int n, const std::source_location& where) {
  // Every pending error is set by a stream, which notes where: the note is
  // the pending error's when their numbers agree.
  const StreamFailure& noted = LastStreamFailure();
  if (noted.code == n) Stop(n, where, StopCause{n, noted.path, noted.line, {}, noted.word, n == 106});
  Stop(n, where, StopCause{n, {}, 0, {}, {}, false});
}

void StopOn(const RecordError& error, const std::source_location& where) {
  if (!error) return;
  StopCause failure{error.code, error.path, error.line, error.item, {}, false};
  if (error.code == 205 && error.item == TooLargeWordItem) {
    const StreamFailure& word = LastNumberWord();
    Stop(205, where, StopCause{205, word.path, word.line, {}, word.word, true});
  }
  const StreamFailure& noted = LastStreamFailure();
  if (error.code == 106 && noted.code == 106 && noted.path == error.path) {
    failure.word = noted.word;
    failure.wordRead = true;
    if (failure.line == 0) failure.line = noted.line;
  }
  Stop(error.code, where, failure);
}

Real6 ToReal6(long double x, const std::source_location& where) {
  if (std::optional<Real6> r = TryToReal6(x)) return *r;
  // The number word just read, when x is its value; else a result of the
  // operation, in the file that number came from.
  const StreamFailure& word = LastNumberWord();
  const std::optional<long double> read = ParseRealWord(word.word);
  if (!word.word.empty() && read && *read == x) Stop(205, where, StopCause{205, word.path, word.line, {}, word.word, true});
  Stop(205, where, StopCause{205, word.path, 0, {}, {}, false});
}

void SetStepNote(const std::string& text) { stepNote = text; }
void ClearStepNote() { stepNote.clear(); }
void AddExitNote(const std::string& text) { exitNotes += text; }
void AddErrorNote(const std::string& text) { errorNotes += text; }

std::string TakeExitNotes() {
  std::string text;
  text.swap(exitNotes);
  return text;
}

std::string TakeErrorNotes() {
  stepNote.clear();
  std::string text;
  text.swap(errorNotes);
  return text;
}

void StopTooLargeWord(const std::source_location& where) {
  const StreamFailure& word = LastNumberWord();
  if (!word.word.empty()) Stop(205, where, StopCause{205, word.path, word.line, {}, word.word, true});
  Stop(205, where, StopCause{205, word.path, 0, {}, {}, false});
}
