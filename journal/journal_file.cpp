/*
 * Appends to the journal and prepares the directories it needs, handing each failure back as a
 * value. An append runs in a fixed order: the directory is ensured, the file opened or created,
 * its end inspected for what must precede the new bytes, then everything is written, synced and
 * closed. No state is kept between calls, so the caller's lock is what keeps the inspected end
 * valid until the write.
 */
#include "journal/journal_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_calls.h"
#include "files/file_io.h"
#include "records/text_stream.h"

namespace {

constexpr std::string_view JournalHeader =
    "# tvkplaty journal, format 2: entries BEGIN..END chained by SHA-256, fields separated by TAB (see the manual)\n";

// A directory the program may write into: it exists as a directory and has
// the owner's write permission, which the program honours for root too, like
// the read-only mark of a file.
JournalError CheckWritableDirectory(const std::string& dir) {
  struct stat st;
  if (auto e = StatPath(dir, st, "directory")) return e;
  if (!S_ISDIR(st.st_mode)) return {3, dir, "directory"};
  if ((st.st_mode & S_IWUSR) == 0) return {5, dir, "directory"};
  return {};
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

JournalError OpenJournal(int& fd, bool& created) {
  if (auto e = EnsureDirectory(JournalDirectory)) return e;
  created = false;
  // Open for reading too where the journal allows it: Lead looks at its last byte.
  Failure opened = OpenFile(JournalPath, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, fd, "open", 0666);
  if (!opened) {
    created = true;
    return {};
  }
  if (errno != EEXIST) return opened;
  // Checked before opening, since root's open would succeed despite the mode bits.
  if (HasReadOnlyMark(JournalPath)) return {5, JournalPath, "open"};
  opened = OpenFile(JournalPath, O_RDWR | O_APPEND | O_CLOEXEC, fd);
  if (opened && errno == EACCES) opened = OpenFile(JournalPath, O_WRONLY | O_APPEND | O_CLOEXEC, fd);
  return opened;
}

JournalError Lead(int fd, std::string& lead) {
  lead.clear();
  struct stat st;
  if (auto e = StatOpenFile(fd, st, JournalPath)) return e;
  if (st.st_size == 0) {
    lead = JournalHeader;
    return {};
  }
  char last = 0;
  size_t n = 0;
  // A descriptor opened with O_WRONLY cannot be read, so this fails after OpenJournal's fallback.
  if (ReadAt(fd, &last, 1, st.st_size - 1, n, JournalPath)) {
    // The journal is open for writing only: look with a second descriptor.
    int rfd = -1;
    if (auto e = OpenFile(JournalPath, O_RDONLY | O_CLOEXEC, rfd)) return e;
    const Failure read = ReadAt(rfd, &last, 1, st.st_size - 1, n, JournalPath);
    (void)CloseFile(rfd);
    if (read) return read;
  }
  if (n == 1 && last != '\n') lead = "\n";
  return {};
}

JournalError EnsureDirectory(const std::string& dir) {
  struct stat st;
  if (auto e = StatPath(dir, st, "directory"); !e)
    return CheckWritableDirectory(dir);
  else if (errno != ENOENT)
    return e;
  const std::string parent = ParentOf(dir);
  // For DISKY/.tvkplaty/statements this recurses into DISKY/.tvkplaty, where the recursion stops:
  // DISKY itself must already exist and be writable, and is never created here.
  if (parent != std::string(dir) && parent != "." && parent != "/" && dir != JournalDirectory) {
    if (auto e = EnsureDirectory(parent)) return e;
  } else if (auto e = CheckWritableDirectory(parent)) {
    return e;
  }
  // EEXIST is accepted because another process may have made the directory since the stat above.
  if (auto e = MakeDirectory(dir, 0777); e && errno != EEXIST) return e;
  if (auto e = SyncDirectory(dir)) return e;
  return SyncDirectory(parent);
}

JournalError AppendToJournal(std::string_view bytes) {
  int fd = -1;
  bool created = false;
  if (auto e = OpenJournal(fd, created)) return e;
  std::string lead;
  if (auto e = Lead(fd, lead)) {
    (void)CloseFile(fd);
    return e;
  }
  std::string all = lead;
  all += bytes;
  // A failed write is not cut back here; if it leaves a partial line, the next append's Lead
  // supplies the LF.
  if (auto e = WriteAll(fd, all, JournalPath)) {
    (void)CloseFile(fd);
    return e;
  }
  if (auto e = SyncAndClose(fd, JournalPath)) return e;
  if (created) return SyncDirectory(JournalDirectory);
  return {};
}

JournalError CheckJournalWritable(bool withStatements) {
  for (const char* path : {JournalDirectory, JournalPath, withStatements ? StatementsDirectory : ""}) {
    struct stat st;
    // A path that cannot be examined is passed over, so a missing directory or journal does not
    // block the change.
    if (*path == '\0' || StatPath(path, st)) continue;
    if (HasReadOnlyMark(path)) return {5, path, "open"};
    if (auto e = CheckAccess(path, W_OK)) return e;
  }
  return {};
}
