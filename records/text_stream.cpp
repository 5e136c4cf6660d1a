#include "records/text_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/dos_error.h"
#include "base/pending_error.h"
#include "files/file_calls.h"
#include "files/file_io.h"
#include "records/content_digest.h"
#include "records/text_rules.h"

TextStream ConsoleInput(TextStream::Kind::ConsoleInput);
TextStream ConsoleOutput(TextStream::Kind::ConsoleOutput);

namespace {

// File-scope on purpose: the console streams are as global as the console
// itself, and the console layer cannot be named from here.
ConsolePort consolePort;

// Bytes fetched by one read and gathered before one write. A failure still
// reaches the caller's next check: it shows at the write that fills the
// buffer, or at Flush, Sync or Close.
constexpr size_t BufferSize = 64 * 1024;

// The read-only mark, from a file's status.
bool ReadOnlyMarked(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0; }

// A failed open or create: "path not found" when the directory named in the
// path does not exist, so that the user is told which of the two is missing.
int OpenErrorNumber(int err, const std::string& path) {
  if (err == ENOENT) {
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
      struct stat st;
      std::string parent = path.substr(0, slash);
      if (StatPath(parent, st) || !S_ISDIR(st.st_mode)) return 3;
    }
  }
  return ErrorNumberFor(err);
}


// A write beyond the file size limit must come back as EFBIG (error 101), not
// end the program by the signal. Done before the first file is opened for
// writing, so it holds for every write the program makes.
void IgnoreFileSizeSignal() {
  static const bool done = [] {
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)done;
}

// Only ordinary files and character devices (such as /dev/null) are streams:
// a directory, a pipe or a socket is refused as "access denied".
bool UsableFile(int fd) {
  struct stat st;
  if (StatOpenFile(fd, st, {})) return false;
  return S_ISREG(st.st_mode) || S_ISCHR(st.st_mode);
}

// The file was opened with O_NONBLOCK so that a pipe could not hang the open;
// the stream itself reads and writes blocking.
void MakeBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

void ConnectConsoleStreams(ConsolePort port) { consolePort = port; }

// ---------------------------------------------------------------------------
// Failures, noted for the words after a runtime error
// ---------------------------------------------------------------------------

namespace {
// What the streams last said about a failure. It describes the pending
// error, and like it it belongs to a thread.
thread_local StreamFailure lastFailure;
}  // namespace

const StreamFailure& LastStreamFailure() { return lastFailure; }
void NoteStreamFailure(const StreamFailure& failure) { lastFailure = failure; }

void TextStream::Failed(int n, bool replacing) {
  if (!replacing && ErrorPending()) return;  // the first failure stays
  if (replacing)
    ReplacePendingError(n);
  else
    SetPendingError(n);
  lastFailure = StreamFailure{n, path_, line_, {}};
}

// ---------------------------------------------------------------------------
// Opening and closing
// ---------------------------------------------------------------------------

TextStream::~TextStream() {
  if (fd_ >= 0) (void)CloseFile(fd_);
}

uint64_t TextStream::NewPathVersion() {
  // Streams are made on several threads at once (records read in shards).
  static std::atomic<uint64_t> last = 0;
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TextStream::Bind(std::string path) {
  path_ = std::move(path);
  pathVersion_ = NewPathVersion();
}

// Takes an open descriptor as the stream's file, with an empty buffer.
void TextStream::Adopt(int fd, bool writing) {
  source_ = nullptr;
  fd_ = fd;
  writing_ = writing;
  digest_ = nullptr;
  unstarted_ = 0;
  buffer_.clear();
  position_ = 0;
  outSize_ = 0;
  atEnd_ = false;
  ends_ = LineEnds::Undecided;
  line_ = 1;
}

void TextStream::OpenRead() {
  if (kind_ != Kind::File) return;
  if (IsOpen()) Close();
  int fd = -1;
  if (OpenFile(path_, O_RDONLY | O_CLOEXEC | O_NONBLOCK, fd)) {
    Failed(OpenErrorNumber(errno, path_), true);
    return;
  }
  if (!UsableFile(fd)) {  // a directory opens for reading on Linux
    (void)CloseFile(fd);
    Failed(5, true);
    return;
  }
  MakeBlocking(fd);
  Adopt(fd, false);
}

void TextStream::OpenSource(ByteSource source) {
  if (kind_ != Kind::File) return;
  if (IsOpen()) Close();
  Adopt(-1, false);
  source_ = std::move(source);
}

// A file with the read-only mark is not cut.
void TextStream::Create() {
  if (kind_ != Kind::File) return;
  if (IsOpen()) Close();
  IgnoreFileSizeSignal();
  int fd = -1;
  if (OpenFile(path_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, fd, "create", 0666) && errno == EEXIST) {
    if (OpenFile(path_, O_WRONLY | O_CLOEXEC | O_NONBLOCK, fd) && errno == ENOENT)  // removed meanwhile, or a symbolic link to nothing
      (void)OpenFile(path_, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, fd, "create", 0666);
    if (fd >= 0) {
      struct stat st;
      int refused = 0;
      if (StatOpenFile(fd, st, path_) || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode)))
        refused = 5;
      else if (ReadOnlyMarked(st))
        refused = 5;
      else if (S_ISREG(st.st_mode))
        refused = TruncateFile(fd, 0, path_).code;
      if (refused != 0) {
        (void)CloseFile(fd);
        Failed(refused, true);
        return;
      }
      MakeBlocking(fd);
    }
  }
  if (fd < 0) {
    Failed(OpenErrorNumber(errno, path_), true);
    return;
  }
  Adopt(fd, true);
}

void TextStream::CreateExclusive() {
  if (kind_ != Kind::File) return;
  if (IsOpen()) Close();
  IgnoreFileSizeSignal();
  int fd = -1;
  if (OpenFile(path_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, fd, "create", 0666)) {
    Failed(OpenErrorNumber(errno, path_), true);
    return;
  }
  Adopt(fd, true);
}

// Writes out the buffer even while an error is pending; the first failure of
// the write or the close replaces the pending error.
void TextStream::Close() {
  if (kind_ != Kind::File || !IsOpen()) return;
  int failure = 0;
  if (writing_) {
    failure = WriteAll(fd_, Unwritten(), path_).code;
    if (failure == 0 && digest_ != nullptr) digest_->Add(Unwritten());
    outSize_ = 0;
  }
  digest_ = nullptr;
  // After a failed close the descriptor is gone all the same; EINTR there is
  // no failure of the data.
  if (fd_ >= 0) {
    if (auto closing = CloseFile(fd_, path_); closing && errno != EINTR && failure == 0) failure = closing.code;
  }
  source_ = nullptr;
  fd_ = -1;
  writing_ = false;
  buffer_.clear();
  position_ = 0;
  atEnd_ = false;
  if (failure != 0) Failed(failure, true);
}

void TextStream::Reset() {
  if (fd_ >= 0) (void)CloseFile(fd_);
  digest_ = nullptr;
  source_ = nullptr;
  fd_ = -1;
  writing_ = false;
  buffer_.clear();
  position_ = 0;
  outSize_ = 0;
  atEnd_ = false;
  path_.clear();
  pathVersion_ = NewPathVersion();
}

void TextStream::Flush() {
  if (ErrorPending() || kind_ != Kind::File) return;
  if (!IsOpen()) {
    Failed(NotOpenError, false);
    return;
  }
  if (!writing_ || outSize_ == 0) return;
  int failure = WriteAll(fd_, Unwritten(), path_).code;
  if (failure == 0 && digest_ != nullptr) digest_->Add(Unwritten());
  const auto written = static_cast<int64_t>(outSize_);
  outSize_ = 0;  // what failed to go out is lost with the error reported
  if (failure != 0) Failed(failure, false);
  else NoteWritten(fd_, written, unstarted_);
}

void NoteWritten(int fd, int64_t bytes, int64_t& unstarted) {
  unstarted += bytes;
  if (unstarted < WritebackStep) return;
  StartWriteback(fd);
  unstarted = 0;
}

void TextStream::Sync() {
  if (ErrorPending() || kind_ != Kind::File) return;
  Flush();
  if (ErrorPending() || !writing_) return;
  // EINVAL: a device that has nothing to sync (such as /dev/null).
  if (auto e = SyncFile(fd_, path_); e && errno != EINVAL) Failed(e.code, false);
}

// ---------------------------------------------------------------------------
// Bytes
// ---------------------------------------------------------------------------

bool TextStream::Fill() {
  if (kind_ == Kind::ConsoleInput) {
    if (consolePort.readLine == nullptr) return false;
    std::string line = consolePort.readLine();
    if (ErrorPending()) return false;
    buffer_ = std::move(line);
    buffer_ += "\r\n";
    position_ = 0;
    return true;
  }
  if (atEnd_) return false;
  if (source_ != nullptr) {
    position_ = 0;
    if (source_(buffer_) && !buffer_.empty()) return true;
    buffer_.clear();
    atEnd_ = true;
    return false;
  }
  buffer_.resize(BufferSize);
  size_t n = 0;
  const Failure read = ReadSome(fd_, buffer_.data(), BufferSize, n, path_);
  if (read || n == 0) {
    buffer_.clear();
    position_ = 0;
    if (read)
      Failed(read.code, false);
    else
      atEnd_ = true;
    return false;
  }
  buffer_.resize(n);
  if (digest_ != nullptr) digest_->Add(buffer_);
  position_ = 0;
  return true;
}

void TextStream::FetchToEnd() {
  if (digest_ == nullptr || ErrorPending() || kind_ != Kind::File || fd_ < 0 || writing_ || atEnd_) return;
  std::string block(BufferSize, '\0');
  for (;;) {
    size_t n = 0;
    if (auto e = ReadSome(fd_, block.data(), BufferSize, n, path_)) {
      SetPendingError(e.code);
      return;
    }
    if (n == 0) break;
    digest_->Add(std::string_view(block.data(), n));
  }
  atEnd_ = true;
}

int TextStream::PeekByte() {
  if (ErrorPending()) return -1;
  if (position_ < buffer_.size()) return static_cast<uint8_t>(buffer_[position_]);
  if (kind_ == Kind::ConsoleOutput || (kind_ == Kind::File && (!IsOpen() || writing_))) {
    Failed(NotOpenError, false);
    return -1;
  }
  if (!Fill()) return -1;
  return static_cast<uint8_t>(buffer_[position_]);
}

int TextStream::TakeByte() {
  if (ErrorPending()) return -1;
  int c = PeekByte();
  if (c >= 0) Take(1);
  return c;
}

// The few bytes of most writes are copied in two overlapping pieces of a
// fixed size, without a call; the room, once made, stays for the stream's
// next files.
inline void TextStream::Append(std::string_view bytes) {
  const size_t n = bytes.size();
  if (out_.size() - outSize_ < n + 2) out_.resize(std::max(outSize_ + n + 2, 2 * BufferSize));
  if (n > 64)
    std::memcpy(out_.data() + outSize_, bytes.data(), n);
  else
    CopyShort(out_.data() + outSize_, bytes.data(), n);
  outSize_ += n;
}

void TextStream::PutBytes(std::string_view bytes) {
  if (ErrorPending()) return;
  switch (kind_) {
    case Kind::ConsoleOutput:
      if (consolePort.write != nullptr) consolePort.write(bytes);
      return;
    case Kind::ConsoleInput:
      Failed(NotOpenError, false);
      return;
    case Kind::File:
      break;
  }
  if (!IsOpen() || !writing_) {
    Failed(NotOpenError, false);
    return;
  }
  Append(bytes);
  if (outSize_ >= BufferSize) Flush();
}

void TextStream::PutLine(std::string_view bytes) {
  if (kind_ == Kind::File && IsOpen() && writing_ && outSize_ + bytes.size() < BufferSize && !ErrorPending()) {
    // The bytes alone would not fill the buffer: only the line end can, as
    // when each is put by itself.
    Append(bytes);  // which leaves room for the line end too
    std::memcpy(out_.data() + outSize_, "\r\n", 2);
    outSize_ += 2;
    if (outSize_ >= BufferSize) Flush();
    return;
  }
  PutBytes(bytes);
  PutBytes("\r\n");
}

char* TextStream::LineRoom(size_t most) {
  if (kind_ != Kind::File || !IsOpen() || !writing_ || ErrorPending()) return nullptr;
  if (out_.size() - outSize_ < most + 2) out_.resize(std::max(outSize_ + most + 2, 2 * BufferSize));
  return out_.data() + outSize_;
}

void TextStream::LineMade(size_t n) {
  outSize_ += n;
  if (outSize_ < BufferSize) {  // as PutLine: only the line end can fill the buffer
    std::memcpy(out_.data() + outSize_, "\r\n", 2);
    outSize_ += 2;
    if (outSize_ >= BufferSize) Flush();
    return;
  }
  Flush();  // the bytes filled it, as PutBytes of them would
  PutBytes("\r\n");
}

void TextStream::PutPieces(std::initializer_list<std::string_view> pieces) {
  size_t total = 0;
  for (std::string_view piece : pieces) total += piece.size();
  if (kind_ == Kind::File && IsOpen() && writing_ && outSize_ + total < BufferSize && !ErrorPending()) {
    // Not even all of them fill the buffer, as none of them would alone.
    for (std::string_view piece : pieces) Append(piece);
    return;
  }
  for (std::string_view piece : pieces) PutBytes(piece);
}

// ---------------------------------------------------------------------------
// The bytes the text operations scan
// ---------------------------------------------------------------------------

std::string_view TextStream::Buffered() {
  if (ErrorPending()) return {};
  if (position_ >= buffer_.size()) {
    if (kind_ == Kind::ConsoleOutput || (kind_ == Kind::File && (!IsOpen() || writing_))) {
      SetPendingError(NotOpenError);
      return {};
    }
    if (!Fill()) return {};
  }
  return std::string_view(buffer_).substr(position_);
}

bool HasReadOnlyMark(const char* path) {
  struct stat st;
  return !StatPath(path, st) && ReadOnlyMarked(st);
}
