#include "records/directory_search.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "files/file_calls.h"

namespace {

// Whether the entry is offered: an ordinary file, or a link that leads to one.
bool IsOrdinaryFile(DIR* dir, const dirent& entry) {
  if (entry.d_name[0] == '.') return false;  // hidden, and "." and ".."
  switch (entry.d_type) {
    case DT_REG:
      return true;
    case DT_DIR:
    case DT_FIFO:
    case DT_CHR:
    case DT_BLK:
    case DT_SOCK:
      return false;
    default:  // a link, or a file system that does not tell the type
      break;
  }
  struct stat st;
  // Follows links: a link counts by what it points to, a dangling one not at all.
  if (StatAt(dirfd(dir), entry.d_name, st, 0)) return false;
  return S_ISREG(st.st_mode);
}

}  // namespace

DirectorySearch::~DirectorySearch() { End(); }

void DirectorySearch::End() {
  if (dir_ != nullptr) CloseDirectory(dir_);
  dir_ = nullptr;
}

std::optional<std::string> DirectorySearch::FindFirst(const std::string& directory) {
  End();
  (void)OpenDirectory(directory, dir_);
  return FindNext();
}

std::optional<std::string> DirectorySearch::FindNext() {
  while (dir_ != nullptr) {
    const dirent* entry = nullptr;
    (void)ReadDirectory(dir_, entry, {});
    if (entry == nullptr) break;  // the end of the list, or a failed read: both end it
    if (IsOrdinaryFile(dir_, *entry)) return std::string(entry->d_name);
  }
  End();
  return std::nullopt;
}

namespace {

char UpperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameButForCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperCase(a[i]) != UpperCase(b[i])) return false;
  return true;
}

}  // namespace

std::string NameInAnyCase(const std::string& directory, std::string_view name) {
  DIR* dir = nullptr;
  if (OpenDirectory(directory, dir)) return {};
  std::string found;
  const dirent* entry = nullptr;
  while (!ReadDirectory(dir, entry, directory) && entry != nullptr) {
    if (!SameButForCase(entry->d_name, name)) continue;
    found = entry->d_name;
    if (found == name) break;  // the name itself first
  }
  CloseDirectory(dir);
  return found;
}

bool NameTakenInAnyCase(const std::string& directory, std::string_view name) {
  return !NameInAnyCase(directory, name).empty();
}
