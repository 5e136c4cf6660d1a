#include "support/scenario.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

void ScenarioTest::SetUp() {
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  previousDirectory_ = cwd;
  std::string pattern = (std::filesystem::temp_directory_path() / "tvkscenario.XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  directory = pattern;
  ASSERT_EQ(chdir(directory.c_str()), 0);
  ASSERT_EQ(mkdir("DISKY", 0777), 0);
}

void ScenarioTest::TearDown() {
  if (!previousDirectory_.empty()) (void)chdir(previousDirectory_.c_str());
  if (!directory.empty()) {
    std::error_code ignored;
    // Make read-only parts removable again before removing the tree.
    for (auto& entry : std::filesystem::recursive_directory_iterator(directory, ignored))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(directory, ignored);
  }
}

ProgramExit ScenarioTest::RunToEnd() { return RunToEnd(console); }

void ScenarioTest::RunToIdle() { RunToIdle(console); }

ProgramExit ScenarioTest::RunToEnd(ScriptedConsole& other) {
  ScenarioResult r = RunScenario(other);
  EXPECT_TRUE(r.ended) << "the program waits for a key the script does not have; screen:\n"
                       << ScreenDump(TheScreen);
  return r.exit;
}

void ScenarioTest::RunToIdle(ScriptedConsole& other) {
  ScenarioResult r = RunScenario(other);
  EXPECT_TRUE(r.waitingForKey) << "the program ended with code " << r.exit.code << " and output "
                               << r.exit.output << "; screen:\n"
                               << ScreenDump(TheScreen);
}

std::string ReadFileBytes(const std::string& path) {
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
  std::sort(names.begin(), names.end());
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
