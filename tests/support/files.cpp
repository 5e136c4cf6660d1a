/*
 * Gives a test a directory of its own and simple ways to fill and inspect it. The constructor
 * moves the whole process into the new directory and the destructor moves it back, so the relative
 * paths given to the helpers mean the test's own files while the object lives. The reading helpers
 * report no errors: what is missing looks empty.
 */
#include "support/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TemporaryWorkingDirectory::TemporaryWorkingDirectory(bool withRecordsDirectory) {
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) throw std::runtime_error("cannot read the working directory");
  // mkdtemp overwrites the six X's in place, so the pattern must be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "tvkwork.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
  path_ = pattern;
  if (chdir(path_.c_str()) != 0) throw std::runtime_error("cannot enter " + path_);
  previous_ = cwd;
  if (withRecordsDirectory && mkdir("DISKY", 0777) != 0) throw std::runtime_error("cannot make DISKY in " + path_);
}

TemporaryWorkingDirectory::~TemporaryWorkingDirectory() {
  // Leave first, so that the process does not stand in a directory that is being removed.
  if (!previous_.empty()) (void)chdir(previous_.c_str());
  std::error_code ignored;
  // Make read-only parts removable again before removing the tree.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::string& path) {
  // A missing file gives the same empty string as an empty one; use FileExists to tell them apart.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
  struct stat st;
  // lstat, so a link counts as existing even when its target is gone.
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> DirectoryNames(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  // readdir promises no order; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> RecordNames(const std::string& path) {
  std::vector<std::string> names = DirectoryNames(path);
  // Exact names only, so a leftover TempFile still shows.
  std::erase_if(names, [](const std::string& n) { return n == ".tvkplaty" || n == ".tvkplaty.lock"; });
  return names;
}

std::string CrLfLines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (auto line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}
