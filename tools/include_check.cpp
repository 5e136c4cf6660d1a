// The layer rule, checked at every build: a file of a layer folder includes
// the project's headers only from its own folder and from the folders the
// layer may use, and no file reaches itself again through its includes.
//
//   tvk_include_check <source root> <layer>=<used layer>,... ...
//
// e.g. "shell=base,records,console". Every folder not named is not checked.
// Prints each offending include and each circle, then exits with 1.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Include {
  std::string target;  // "numbers/real6.h"
  int line;
};

std::vector<Include> IncludesOf(const fs::path& file) {
  static const std::regex pattern(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<Include> found;
  std::ifstream in(file);
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    std::smatch m;
    if (std::regex_search(text, m, pattern)) found.push_back({m[1].str(), line});
  }
  return found;
}

// The unit of a file: its path without the ending ("journal/entry_reader").
std::string UnitOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: tvk_include_check <source root> <layer>=<used>,... ...\n";
    return 2;
  }
  const fs::path root = argv[1];
  std::map<std::string, std::set<std::string>> uses;  // layer -> the layers it may include
  for (int i = 2; i < argc; ++i) {
    std::string rule = argv[i];
    const size_t eq = rule.find('=');
    const std::string layer = rule.substr(0, eq);
    std::set<std::string>& allowed = uses[layer];
    allowed.insert(layer);
    if (eq == std::string::npos) continue;
    std::stringstream list(rule.substr(eq + 1));
    for (std::string used; std::getline(list, used, ',');)
      if (!used.empty()) allowed.insert(used);
  }

  int faults = 0;
  std::map<std::string, std::set<std::string>> graph;  // unit -> the other units its files include
  for (const auto& [layer, allowed] : uses) {
    if (!fs::is_directory(root / layer)) continue;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(root / layer))
      if (entry.path().extension() == ".h" || entry.path().extension() == ".cpp") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const std::string name = layer + "/" + file.filename().string();
      std::set<std::string>& edges = graph[UnitOf(name)];
      for (const Include& inc : IncludesOf(file)) {
        const std::string folder = FolderOf(inc.target);
        if (!uses.count(folder)) continue;  // not a layer header
        if (UnitOf(inc.target) != UnitOf(name)) edges.insert(UnitOf(inc.target));
        if (!allowed.count(folder)) {
          std::cerr << name << ":" << inc.line << ": includes " << inc.target << ", but " << layer
                    << "/ may use only the layers below it\n";
          ++faults;
        }
      }
    }
  }

  // Circles: a depth-first walk that meets a unit still on its path.
  std::map<std::string, int> state;  // 0 unseen, 1 on the path, 2 done
  std::vector<std::string> path;
  auto walk = [&](auto&& self, const std::string& file) -> void {
    state[file] = 1;
    path.push_back(file);
    const std::set<std::string> nexts = graph[file];
    for (const std::string& next : nexts) {
      if (state[next] == 1) {
        std::cerr << "include circle:";
        for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) std::cerr << " " << *it << " ->";
        std::cerr << " " << next << "\n";
        ++faults;
      } else if (state[next] == 0) {
        self(self, next);
      }
    }
    path.pop_back();
    state[file] = 2;
  };
  for (const auto& [file, edges] : graph)
    if (state[file] == 0) walk(walk, file);

  return faults == 0 ? 0 : 1;
}
