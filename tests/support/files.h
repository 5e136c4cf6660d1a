// Files for the tests and tools that run the program in-process: a fresh
// temporary working directory, and whole-file helpers relative to it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// A fresh temporary working directory, entered when it is made (with an empty
// DISKY/ unless told otherwise), and left and removed with everything in it
// (read-only parts included) when it goes. Throws std::runtime_error when it
// cannot be made.
class TemporaryWorkingDirectory {
 public:
  explicit TemporaryWorkingDirectory(bool withRecordsDirectory = true);
  ~TemporaryWorkingDirectory();
  TemporaryWorkingDirectory(const TemporaryWorkingDirectory&) = delete;
  TemporaryWorkingDirectory& operator=(const TemporaryWorkingDirectory&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_, previous_;
};

// Whole-file helpers, relative to the working directory.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);
bool FileExists(const std::string& path);
// The names in a directory, sorted.
std::vector<std::string> DirectoryNames(const std::string& path);
// The same without the records directory's own hidden names (the lock file
// and the journal's directory .tvkplaty).
std::vector<std::string> RecordNames(const std::string& path = "DISKY");
// Joins lines, each followed by CR LF.
std::string CrLfLines(std::initializer_list<std::string_view> lines);
