/*
 * Prepares a record's replacement beside it and keeps the old content under a second name; the
 * rename itself is not done here. RecordTarget gives the path that FinishNewContent and
 * KeepContent take, and the stream CreateNewContent opens must be written before FinishNewContent
 * closes it. Stream calls leave their failure pending for Pending to collect, while the file calls
 * return theirs directly.
 */
#include "records/record_set.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/dos_error.h"
#include "base/pending_error.h"
#include "files/file_calls.h"
#include "files/file_io.h"

namespace {

RecordError Pending(const std::string& path, const char* item) {
  if (!ErrorPending()) return {};
  return {TakeError(), path, 0, item};
}

RecordError Copy(const std::string& from, const std::string& to) {
  int in = -1, out = -1;
  if (auto e = OpenFile(from, O_RDONLY | O_CLOEXEC, in)) return e;
  // O_EXCL refuses a file that already exists, so the removals below only touch one created here.
  if (auto e = OpenFile(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, out, "create", 0600)) {
    (void)CloseFile(in);
    return e;
  }
  std::string block(64 * 1024, '\0');
  RecordError failure;
  for (;;) {
    size_t n = 0;
    // A failed read and the end of the file (n is 0) both leave the loop; failure tells them apart
    // afterwards.
    if ((failure = ReadSome(in, block.data(), block.size(), n, from)) || n == 0) break;
    if ((failure = WriteAll(out, std::string_view(block.data(), n), to))) break;
  }
  (void)CloseFile(in);
  if (failure) {
    (void)CloseFile(out);
    (void)RemoveFile(to);
    return failure;
  }
  if (auto e = SyncAndClose(out, to)) {
    (void)RemoveFile(to);
    return e;
  }
  return {};
}

}  // namespace

RecordError RecordTarget(const std::string& recordPath, std::string& target) {
  if (auto e = ResolvePath(recordPath, target)) return {e.code, recordPath, 0, "record"};
  if (HasReadOnlyMark(target.c_str())) return {5, recordPath, 0, "read-only mark"};
  return {};
}

RecordError CreateNewContent(TextStream& out, const std::string& path) {
  out.Bind(path);
  if (auto e = RemoveIfPresent(path)) return e;
  out.CreateExclusive();
  if (auto e = Pending(path, "create")) return e;
  if (auto e = ChangeMode(out.Descriptor(), 0600, path)) {
    // An error left pending by Close is dropped, or a later Pending would report it as its own.
    out.Close();
    (void)TakeError();
    (void)RemoveFile(path);
    return e;
  }
  return {};
}

RecordError CarryOwnerAndMode(int fd, const struct stat& old, const std::string& path) {
  struct stat now;
  if (auto e = StatOpenFile(fd, now, path)) return e;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid)
    if (auto e = ChangeOwner(fd, old.st_uid, old.st_gid, path); e && errno != EPERM) return e;
  // The mask drops the file type bits: 0100644 becomes 0644.
  return ChangeMode(fd, old.st_mode & 07777, path);
}

RecordError FinishNewContent(TextStream& record, TextStream& out, const std::string& target) {
  // What the sale read must be the record to its last byte.
  record.FetchToEnd();
  if (auto e = Pending(record.Path(), "record")) return e;
  struct stat old;
  // Read before Close, while the descriptor still leads to the very file that was read.
  if (auto e = record.IsOpen() ? StatOpenFile(record.Descriptor(), old, record.Path()) : StatPath(target, old))
    return e;
  record.Close();
  if (auto e = Pending(record.Path(), "record")) return e;
  if (auto e = CarryOwnerAndMode(out.Descriptor(), old, out.Path())) return e;
  out.Sync();
  if (auto e = Pending(out.Path(), "sync")) return e;
  out.Close();
  return Pending(out.Path(), "close");
}

RecordError KeepContent(const std::string& target, const std::string& keep) {
  Failure linked = LinkFile(target, keep);
  if (!linked) return {};
  // Only these errors lead to a copy; others, such as a keep that already exists, are returned.
  if (errno != EXDEV && errno != EPERM && errno != EMLINK) return linked;
  return Copy(target, keep);
}
