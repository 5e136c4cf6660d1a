#include "shell/runtime_error.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "base/pending_error.h"
#include "console/ending.h"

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

namespace {
std::string exitNotes, errorNotes, stepNote;
}  // namespace

void ErrorStop(int n, const std::source_location& where) {
  errorNotes += stepNote;
  stepNote.clear();
  char number[8];
  std::snprintf(number, sizeof number, "%03d", n % 1000);
  EndProgram(n, "Runtime error " + std::string(number) + " at " + ProgramLocation(where) + ".\r\n");
}

void CheckError(const std::source_location& where) {
  if (ErrorPending()) ErrorStop(TakeError(), where);
}

void StopOn(const RecordError& error, const std::source_location& where) {
  if (error) ErrorStop(error.code, where);
}

Real6 ToReal6(long double x, const std::source_location& where) {
  if (std::optional<Real6> r = TryToReal6(x)) return *r;
  ErrorStop(205, where);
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
