// libtvkpowerloss.so: a power loss for the fault tests, loaded into the
// program with LD_PRELOAD. It wraps the libc calls that create files and
// directories and those that sync them, and keeps, for one directory tree,
// what the disk would hold should the power fail now:
//
//   - a file's content is what it held at its last fsync or fdatasync; a file
//     never synced is empty; a file already there at the start keeps what it
//     held then until it is synced;
//   - a directory's entries are those it had at its last fsync: a name
//     created, renamed, linked or unlinked since is as it was before (a rename
//     changes both its directories, each on the disk only with its own sync);
//     a directory never synced is empty, one there at the start keeps its
//     entries of then.
//
// What the program reads and writes goes to the real files untouched; the
// model only takes a picture of a file or a directory at each of its syncs.
// Files are told apart by their inode, and a file created anew (open with
// O_CREAT that made it, mkdir) is a new one even when the file system gives
// it the number of one that is gone.
//
// Environment:
//   TVK_CRASH_ROOT   the tree (a directory) whose disk is kept; without it
//                    the library does nothing
//   TVK_CRASH_KEEP   paths in the tree (relative to it, separated by spaces)
//                    whose unsynced changes the disk takes early: at every
//                    sync point, before it, each is on the disk as it then
//                    stands (its content and its name in its directory, or
//                    its absence). The power lost later keeps what they were
//                    at the last sync point, not what their own syncs made:
//                    unsynced writes that reached the disk before others
//                    (a marker put in place and removed without a sync comes
//                    back when no sync point followed its removal)
//   TVK_CRASH_COUNT  a file: at the end the number of sync points of the run
//                    (every fsync and fdatasync of a file or directory in the
//                    tree) is written there
//   TVK_CRASH_AT     k: at the k-th sync point, before that sync takes
//                    effect, the tree as the disk holds it is written to
//   TVK_CRASH_OUT    (a new directory) and the process ends at once with
//                    exit status 86, as at a power loss. A run with fewer
//                    points writes the tree as it stands at its end instead
//                    (the power lost just after the program ended).
//
// Calls that would make data durable another way (sync, syncfs, msync, a
// file opened with O_SYNC or O_DSYNC in the tree) are not modelled: they end
// the process with status 87 and a message, so that a test never passes on a
// model that does not hold.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int CrashStatus = 86;
constexpr int NotModelledStatus = 87;

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using MkdirFn = int (*)(const char*, mode_t);
using MkdirAtFn = int (*)(int, const char*, mode_t);
using SyncFn = int (*)(int);

OpenFn RealOpen() {
  static OpenFn f = Real<OpenFn>("open");
  return f;
}
OpenAtFn RealOpenAt() {
  static OpenAtFn f = Real<OpenAtFn>("openat");
  return f;
}

enum class Kind { File, Directory, Link };

// A file, directory or symbolic link as the disk holds it.
struct Object {
  Kind kind = Kind::File;
  mode_t mode = 0644;
  std::string content;                 // a file's bytes, a link's target
  std::map<std::string, int> entries;  // a directory's names
};

struct Model {
  std::mutex lock;
  bool enabled = false;
  std::string root;  // real path, no trailing slash
  int rootObject = -1;
  std::vector<Object> objects;
  std::map<std::pair<dev_t, ino_t>, int> byInode;
  long points = 0;
  long crashAt = 0;
  std::string out, countFile;
  std::vector<std::string> keep;  // TVK_CRASH_KEEP, relative to root
  bool written = false;
};

Model& M() {
  static Model* m = new Model;  // never destroyed: threads may still call in at the end
  return *m;
}

[[noreturn]] void NotModelled(const char* what) {
  std::fprintf(stderr, "tvkpowerloss: %s is not modelled\n", what);
  _exit(NotModelledStatus);
}

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "tvkpowerloss: %s: %s\n", what.c_str(), std::strerror(errno));
  _exit(NotModelledStatus);
}

bool ReadAllFrom(int fd, std::string& bytes) {
  bytes.clear();
  char block[65536];
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(block, static_cast<size_t>(n));
  }
}

// The path a descriptor leads to ("... (deleted)" for a file without a name).
std::string PathOf(int fd) {
  char link[64], target[PATH_MAX + 16];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n < 0) return {};
  return std::string(target, static_cast<size_t>(n));
}

bool UnderRoot(const Model& m, const std::string& path) {
  return path == m.root || (path.size() > m.root.size() && path.compare(0, m.root.size(), m.root) == 0 &&
                            path[m.root.size()] == '/');
}

int NewObject(Model& m, const struct stat& st, Kind kind) {
  m.objects.push_back(Object{kind, st.st_mode & 07777, {}, {}});
  const int id = static_cast<int>(m.objects.size()) - 1;
  m.byInode[{st.st_dev, st.st_ino}] = id;
  return id;
}

Kind KindOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return Kind::Directory;
  if (S_ISLNK(st.st_mode)) return Kind::Link;
  return Kind::File;
}

// The object an inode is; one not seen before (made by a call not wrapped)
// is new: nothing of it is on the disk yet.
int ObjectOf(Model& m, const struct stat& st) {
  auto it = m.byInode.find({st.st_dev, st.st_ino});
  if (it != m.byInode.end()) return it->second;
  return NewObject(m, st, KindOf(st));
}

// The tree as it is at the start: all of it on the disk.
int Load(Model& m, int at, const char* name, const struct stat& st) {
  const int id = NewObject(m, st, KindOf(st));
  if (S_ISLNK(st.st_mode)) {
    char target[PATH_MAX];
    ssize_t n = ::readlinkat(at, name, target, sizeof target);
    if (n < 0) Broken(std::string("readlink ") + name);
    m.objects[id].content.assign(target, static_cast<size_t>(n));
    return id;
  }
  const int fd = RealOpenAt()(at, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) Broken(std::string("open ") + name);
  if (S_ISREG(st.st_mode)) {
    std::string bytes;
    if (!ReadAllFrom(fd, bytes)) Broken(std::string("read ") + name);
    m.objects[id].content = std::move(bytes);
    ::close(fd);
    return id;
  }
  if (!S_ISDIR(st.st_mode)) NotModelled("a file that is neither a regular file, a directory nor a link");
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) Broken(std::string("opendir ") + name);
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  for (const std::string& child : names) {
    struct stat cst;
    if (::fstatat(dirfd(d), child.c_str(), &cst, AT_SYMLINK_NOFOLLOW) != 0) Broken("stat " + child);
    const int cid = Load(m, dirfd(d), child.c_str(), cst);
    m.objects[id].entries[child] = cid;
  }
  ::closedir(d);
  return id;
}

// Writes the tree as the disk holds it under path (objects placed already,
// a second name of a file, become links).
void Write(Model& m, int id, const std::string& path, std::map<int, std::string>& placed) {
  const Object& o = m.objects[id];
  if (o.kind == Kind::Directory) {
    if (::mkdir(path.c_str(), 0700) != 0) Broken("mkdir " + path);
    for (const auto& [name, child] : o.entries) Write(m, child, path + "/" + name, placed);
    if (::chmod(path.c_str(), o.mode) != 0) Broken("chmod " + path);
    return;
  }
  if (o.kind == Kind::Link) {
    if (::symlink(o.content.c_str(), path.c_str()) != 0) Broken("symlink " + path);
    return;
  }
  if (auto it = placed.find(id); it != placed.end()) {
    if (::link(it->second.c_str(), path.c_str()) != 0) Broken("link " + path);
    return;
  }
  const int fd = RealOpen()(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) Broken("create " + path);
  size_t at = 0;
  while (at < o.content.size()) {
    ssize_t n = ::write(fd, o.content.data() + at, o.content.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Broken("write " + path);
    at += static_cast<size_t>(n);
  }
  if (::fchmod(fd, o.mode) != 0) Broken("chmod " + path);
  ::close(fd);
  placed[id] = path;
}

void WriteDisk(Model& m) {
  if (m.written) return;
  m.written = true;
  std::map<int, std::string> placed;
  Write(m, m.rootObject, m.out, placed);
}

// A file or directory made in the tree by a wrapped call: new on the disk,
// and nothing of it there yet.
void Created(Model& m, int fd) {
  const std::string path = PathOf(fd);
  if (!UnderRoot(m, path)) return;
  struct stat st;
  if (::fstat(fd, &st) != 0) return;
  std::lock_guard<std::mutex> hold(m.lock);
  NewObject(m, st, KindOf(st));
}

bool Exists(int dirfd, const char* path) {
  struct stat st;
  return ::fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int Opened(int fd, int flags, bool existed) {
  Model& m = M();
  if (fd < 0 || !m.enabled) return fd;
  if ((flags & (O_SYNC | O_DSYNC)) != 0 && UnderRoot(m, PathOf(fd))) NotModelled("O_SYNC or O_DSYNC");
  if ((flags & O_CREAT) != 0 && !existed) Created(m, fd);
  return fd;
}

int OpenIn(int dirfd, const char* path, int flags, mode_t mode) {
  const bool creating = (flags & O_CREAT) != 0 && M().enabled;
  const bool existed = creating && (flags & O_EXCL) == 0 && Exists(dirfd, path);
  const int fd = dirfd == AT_FDCWD && path[0] != '\0' ? RealOpen()(path, flags, mode)
                                                     : RealOpenAt()(dirfd, path, flags, mode);
  const int err = errno;
  Opened(fd, flags, existed);
  errno = err;
  return fd;
}

int MadeDirectory(int result, int dirfd, const char* path) {
  Model& m = M();
  if (result != 0 || !m.enabled) return result;
  const int err = errno;
  const int fd = RealOpenAt()(dirfd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    Created(m, fd);
    ::close(fd);
  }
  errno = err;
  return result;
}

// The paths of TVK_CRASH_KEEP put on the disk as they stand now.
void KeepEarly(Model& m) {
  for (const std::string& relative : m.keep) {
    const std::string path = m.root + "/" + relative;
    const size_t slash = path.find_last_of('/');
    struct stat dst;
    if (::lstat(path.substr(0, slash).c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) continue;
    const int dir = ObjectOf(m, dst);  // an index: the objects may grow below
    const std::string name = path.substr(slash + 1);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      m.objects[dir].entries.erase(name);
      continue;
    }
    const int id = ObjectOf(m, st);
    const int fd = RealOpen()(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string bytes;
    if (fd < 0 || !ReadAllFrom(fd, bytes)) Broken("the kept file " + path);
    ::close(fd);
    m.objects[id].content = std::move(bytes);
    m.objects[id].mode = st.st_mode & 07777;
    m.objects[dir].entries[name] = id;
  }
}

// A sync point: the power may fail just before it; after it, what it syncs
// is on the disk.
int Sync(int fd, SyncFn real) {
  Model& m = M();
  if (!m.enabled || !UnderRoot(m, PathOf(fd))) return real(fd);
  std::lock_guard<std::mutex> hold(m.lock);
  KeepEarly(m);
  if (++m.points == m.crashAt) {
    WriteDisk(m);
    _exit(CrashStatus);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) return real(fd);
  const int id = ObjectOf(m, st);
  // What the sync makes durable: the file's bytes or the directory's names
  // as they are when it is called.
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  std::string bytes;
  std::map<std::string, int> entries;
  if (S_ISDIR(st.st_mode)) {
    const int dfd = RealOpen()(self, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = dfd < 0 ? nullptr : ::fdopendir(dfd);
    if (d == nullptr) Broken("the directory of a sync");
    while (const dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      struct stat cst;
      if (::fstatat(dirfd(d), e->d_name, &cst, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
      const int child = ObjectOf(m, cst);
      if (m.objects[child].kind == Kind::Link && m.objects[child].content.empty()) {
        char target[PATH_MAX];
        ssize_t n = ::readlinkat(dirfd(d), e->d_name, target, sizeof target);
        if (n > 0) m.objects[child].content.assign(target, static_cast<size_t>(n));
      }
      entries[e->d_name] = child;
    }
    ::closedir(d);
  } else if (S_ISREG(st.st_mode)) {
    const int rfd = RealOpen()(self, O_RDONLY | O_CLOEXEC);
    if (rfd < 0 || !ReadAllFrom(rfd, bytes)) Broken("the file of a sync");
    ::close(rfd);
  }
  const int result = real(fd);
  if (result == 0) {
    Object& o = m.objects[id];
    o.mode = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode)) o.entries = std::move(entries);
    else o.content = std::move(bytes);
  }
  return result;
}

__attribute__((constructor)) void Start() {
  const char* root = std::getenv("TVK_CRASH_ROOT");
  if (root == nullptr || *root == '\0') return;
  Model& m = M();
  char resolved[PATH_MAX];
  if (::realpath(root, resolved) == nullptr) Broken(std::string("TVK_CRASH_ROOT ") + root);
  m.root = resolved;
  if (const char* at = std::getenv("TVK_CRASH_AT")) m.crashAt = std::atol(at);
  if (const char* out = std::getenv("TVK_CRASH_OUT")) m.out = out;
  if (const char* count = std::getenv("TVK_CRASH_COUNT")) m.countFile = count;
  if (const char* keep = std::getenv("TVK_CRASH_KEEP")) {
    std::string word;
    for (const char* c = keep;; ++c) {
      if (*c == ' ' || *c == '\0') {
        if (!word.empty()) m.keep.push_back(word);
        word.clear();
        if (*c == '\0') break;
      } else {
        word += *c;
      }
    }
  }
  if (m.crashAt > 0 && m.out.empty()) {
    std::fprintf(stderr, "tvkpowerloss: TVK_CRASH_AT needs TVK_CRASH_OUT\n");
    _exit(NotModelledStatus);
  }
  struct stat st;
  if (::stat(m.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) Broken("TVK_CRASH_ROOT " + m.root);
  m.rootObject = Load(m, AT_FDCWD, m.root.c_str(), st);
  m.enabled = true;
}

__attribute__((destructor)) void End() {
  Model& m = M();
  if (!m.enabled) return;
  std::lock_guard<std::mutex> hold(m.lock);
  if (!m.countFile.empty()) {
    if (FILE* f = std::fopen(m.countFile.c_str(), "w")) {
      std::fprintf(f, "%ld\n", m.points);
      std::fclose(f);
    }
  }
  if (m.crashAt > 0) WriteDisk(m);
  m.enabled = false;
}

mode_t ModeArgument(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return OpenIn(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return OpenIn(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return OpenIn(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return OpenIn(dirfd, path, flags, mode);
}

// The forms a build with _FORTIFY_SOURCE calls.
int __open_2(const char* path, int flags) { return OpenIn(AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return OpenIn(AT_FDCWD, path, flags, 0); }
int __openat_2(int dirfd, const char* path, int flags) { return OpenIn(dirfd, path, flags, 0); }
int __openat64_2(int dirfd, const char* path, int flags) { return OpenIn(dirfd, path, flags, 0); }

int creat(const char* path, mode_t mode) { return OpenIn(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode) { return OpenIn(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

int mkdir(const char* path, mode_t mode) {
  static MkdirFn real = Real<MkdirFn>("mkdir");
  return MadeDirectory(real(path, mode), AT_FDCWD, path);
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
  static MkdirAtFn real = Real<MkdirAtFn>("mkdirat");
  return MadeDirectory(real(dirfd, path, mode), dirfd, path);
}

int fsync(int fd) {
  static SyncFn real = Real<SyncFn>("fsync");
  return Sync(fd, real);
}

int fdatasync(int fd) {
  static SyncFn real = Real<SyncFn>("fdatasync");
  return Sync(fd, real);
}

void sync() {
  if (M().enabled) NotModelled("sync");
  static auto real = Real<void (*)()>("sync");
  real();
}

int syncfs(int fd) {
  if (M().enabled) NotModelled("syncfs");
  static SyncFn real = Real<SyncFn>("syncfs");
  return real(fd);
}

int msync(void* address, size_t length, int flags) {
  if (M().enabled) NotModelled("msync");
  static auto real = Real<int (*)(void*, size_t, int)>("msync");
  return real(address, length, flags);
}

}  // extern "C"
