// A search through one directory's ordinary files, one name at a time, the
// way the file chooser steps through the records directory.
//
// Offered: every entry that is an ordinary file, and every symbolic link that
// leads to one. Never offered: directories (with "." and ".."), links to
// directories, dangling links, devices, pipes and sockets, and names that
// begin with a dot (hidden on Linux). Names come in the directory's own order,
// exactly as stored; nothing is sorted, changed in case or filtered further.
#pragma once

#include <dirent.h>

#include <optional>
#include <string>
#include <string_view>

class DirectorySearch {
 public:
  DirectorySearch() = default;
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;
  ~DirectorySearch();

  // Starts a new search of the directory and gives its first name. Nothing
  // when the directory has no such entry, or does not exist or cannot be read.
  std::optional<std::string> FindFirst(const std::string& directory);
  // The next name of the same search; nothing at the end of the list (and for
  // good after that, also when reading the directory fails).
  std::optional<std::string> FindNext();

 private:
  void End();
  DIR* dir_ = nullptr;
};

// Whether the directory holds an entry of any kind (a file, a folder, a link,
// hidden or not) whose name is name but for the case of the letters A to Z.
// The PC's file names had no case, so "hra" and "HRA" name one record. False
// when the directory does not exist or cannot be read.
bool NameTakenInAnyCase(const std::string& directory, std::string_view name);
// The name of that entry as the directory holds it (name itself when it is
// there), or empty when there is none.
std::string NameInAnyCase(const std::string& directory, std::string_view name);
