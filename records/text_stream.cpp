#include "records/text_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "base/dos_error.h"
#include "base/pending_error.h"
#include "records/number_forms.h"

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

// The longest number words; the bytes beyond stay unread.
constexpr size_t WholeWordLimit = 32;
constexpr size_t RealWordLimit = 64;

constexpr int EndOfText = 26;  // Ctrl-Z

// A stream used in a direction it was not opened for (or not opened at all).
constexpr int NotOpenError = 103;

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
      if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 3;
    }
  }
  return ErrorNumberFor(err);
}

int ReadErrorNumber(int err) { return err == EIO ? 30 : ErrorNumberFor(err); }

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
  if (fstat(fd, &st) != 0) return false;
  return S_ISREG(st.st_mode) || S_ISCHR(st.st_mode);
}

// The file was opened with O_NONBLOCK so that a pipe could not hang the open;
// the stream itself reads and writes blocking.
void MakeBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Writes all the bytes, retrying a short write; 0 or the error number.
int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n;
    do n = ::write(fd, data, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) return ErrorNumberFor(errno);
    if (n == 0) return 101;  // the device took nothing more
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

void ConnectConsoleStreams(ConsolePort port) { consolePort = port; }

// ---------------------------------------------------------------------------
// Failures, noted for the words after a runtime error
// ---------------------------------------------------------------------------

namespace {
// What the streams last said about a failure, and the last number word. They
// describe the one pending error, which is program-wide too.
StreamFailure lastFailure, lastNumber;
}  // namespace

const StreamFailure& LastStreamFailure() { return lastFailure; }
const StreamFailure& LastNumberWord() { return lastNumber; }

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
  if (fd_ >= 0) ::close(fd_);
}

void TextStream::Bind(std::string path) { path_ = std::move(path); }

// Takes an open descriptor as the stream's file, with an empty buffer.
void TextStream::Adopt(int fd, bool writing) {
  fd_ = fd;
  writing_ = writing;
  buffer_.clear();
  position_ = 0;
  atEnd_ = false;
  ends_ = LineEnds::Undecided;
  line_ = 1;
}

void TextStream::OpenRead() {
  if (kind_ != Kind::File) return;
  if (IsOpen()) Close();
  int fd = Retried([&] { return ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
  if (fd < 0) {
    Failed(OpenErrorNumber(errno, path_), true);
    return;
  }
  if (!UsableFile(fd)) {  // a directory opens for reading on Linux
    ::close(fd);
    Failed(5, true);
    return;
  }
  MakeBlocking(fd);
  Adopt(fd, false);
}

// A file with the read-only mark is not cut.
void TextStream::Create() {
  if (kind_ != Kind::File) return;
  if (IsOpen()) Close();
  IgnoreFileSizeSignal();
  int fd = Retried([&] { return ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
  if (fd < 0 && errno == EEXIST) {
    fd = Retried([&] { return ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK); });
    if (fd < 0 && errno == ENOENT)  // removed meanwhile, or a symbolic link to nothing
      fd = Retried([&] { return ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
    if (fd >= 0) {
      struct stat st;
      int refused = 0;
      if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode)))
        refused = 5;
      else if (ReadOnlyMarked(st))
        refused = 5;
      else if (S_ISREG(st.st_mode) && Retried([&] { return ::ftruncate(fd, 0); }) != 0)
        refused = ErrorNumberFor(errno);
      if (refused != 0) {
        ::close(fd);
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
  int fd = Retried([&] { return ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
  if (fd < 0) {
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
    failure = WriteAll(fd_, buffer_.data(), buffer_.size());
  }
  // After a failed close the descriptor is gone all the same; EINTR there is
  // no failure of the data.
  if (::close(fd_) != 0 && errno != EINTR && failure == 0) failure = ErrorNumberFor(errno);
  fd_ = -1;
  writing_ = false;
  buffer_.clear();
  position_ = 0;
  atEnd_ = false;
  if (failure != 0) Failed(failure, true);
}

void TextStream::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  writing_ = false;
  buffer_.clear();
  position_ = 0;
  atEnd_ = false;
  path_.clear();
}

void TextStream::Flush() {
  if (ErrorPending() || kind_ != Kind::File) return;
  if (!IsOpen()) {
    Failed(NotOpenError, false);
    return;
  }
  if (!writing_ || buffer_.empty()) return;
  int failure = WriteAll(fd_, buffer_.data(), buffer_.size());
  buffer_.clear();  // what failed to go out is lost with the error reported
  if (failure != 0) Failed(failure, false);
}

void TextStream::Sync() {
  if (ErrorPending() || kind_ != Kind::File) return;
  Flush();
  if (ErrorPending() || !writing_) return;
  // EINVAL: a device that has nothing to sync (such as /dev/null).
  if (Retried([&] { return ::fsync(fd_); }) != 0 && errno != EINVAL) Failed(ErrorNumberFor(errno), false);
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
  buffer_.resize(BufferSize);
  ssize_t n;
  do n = ::read(fd_, buffer_.data(), BufferSize);
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    buffer_.clear();
    position_ = 0;
    if (n < 0)
      Failed(ReadErrorNumber(errno), false);
    else
      atEnd_ = true;
    return false;
  }
  buffer_.resize(static_cast<size_t>(n));
  position_ = 0;
  return true;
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
  if (c >= 0) ++position_;
  return c;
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
  buffer_.append(bytes);
  if (buffer_.size() >= BufferSize) Flush();
}

// ---------------------------------------------------------------------------
// Text operations
// ---------------------------------------------------------------------------

std::string ReadText(TextStream& s, size_t max) {
  std::string text;
  if (ErrorPending()) return text;
  while (text.size() < max) {
    int c = s.PeekByte();
    if (c < 0 || c == EndOfText) break;
    s.MeetLineEnd(c);
    if (c == '\r' || (c == '\n' && s.Ends() == TextStream::LineEnds::LfAlone)) break;
    text.push_back(static_cast<char>(c));
    s.TakeByte();
  }
  return text;
}

void SkipLine(TextStream& s) {
  if (ErrorPending()) return;
  for (;;) {
    int c = s.PeekByte();
    if (c < 0 || c == EndOfText) return;
    s.MeetLineEnd(c);
    s.TakeByte();
    if (c == '\r') break;
    if (c == '\n' && s.Ends() == TextStream::LineEnds::LfAlone) {
      s.CountLine();
      return;
    }
  }
  s.CountLine();
  // The console always gives CR and LF together, so this never waits for a
  // new line; a file may need one more read for its LF.
  if (s.PeekByte() == '\n') s.TakeByte();
}

namespace {

// Skips the bytes 0 to 32 except 26, across line ends, and gathers the word
// that follows, at most limit bytes; the byte that ends it stays unread.
// False when the end, a byte 26 or an error comes first.
bool ReadWord(TextStream& s, size_t limit, std::string& word) {
  if (ErrorPending()) return false;
  bool afterCr = false;
  for (;;) {
    int c = s.PeekByte();
    if (c < 0 || c == EndOfText) return false;
    if (c > 32) break;
    if (c == '\r' || (c == '\n' && !afterCr)) s.CountLine();  // the lines passed over, for the failure's line
    afterCr = c == '\r';
    s.TakeByte();
  }
  const int line = s.Line();
  while (word.size() < limit) {
    int c = s.PeekByte();
    if (c <= 32) break;  // also the end of the stream and a byte 26
    word.push_back(static_cast<char>(c));
    s.TakeByte();
  }
  if (ErrorPending()) return false;
  // Assigned in place: the strings keep their room, so reading numbers
  // allocates nothing here.
  lastNumber.code = 0;
  lastNumber.path.assign(s.Path());
  lastNumber.line = line;
  lastNumber.word.assign(word);
  return true;
}

// A number word refused: error 106, noted with the word and its line.
void Refused() {
  if (ErrorPending()) return;
  SetPendingError(106);
  lastFailure = lastNumber;
  lastFailure.code = 106;
}

}  // namespace

int32_t ReadWhole(TextStream& s) {
  std::string word;
  if (!ReadWord(s, WholeWordLimit, word)) return 0;
  std::optional<int32_t> n = ParseWholeWord(word);
  if (!n) {
    Refused();
    return 0;
  }
  return *n;
}

long double ReadReal(TextStream& s) {
  std::string word;
  if (!ReadWord(s, RealWordLimit, word)) return 0;
  std::optional<long double> x = ParseRealWord(word);
  if (!x) {
    Refused();
    return 0;
  }
  return *x;
}

bool AtEnd(TextStream& s) {
  if (ErrorPending()) return true;
  int c = s.PeekByte();
  return c < 0 || c == EndOfText;
}

void WriteText(TextStream& s, std::string_view text) { s.PutBytes(text); }

void WriteWhole(TextStream& s, int64_t n) {
  if (ErrorPending()) return;
  s.PutBytes(IntegerForm(n));
}

void WriteExponent(TextStream& s, long double x) {
  if (ErrorPending()) return;
  s.PutBytes(ExponentForm(x));
}

void WriteFixed(TextStream& s, long double x, int decimals) {
  if (ErrorPending()) return;
  s.PutBytes(FixedForm(x, decimals));
}

void EndLine(TextStream& s) { s.PutBytes("\r\n"); }

bool HasReadOnlyMark(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && ReadOnlyMarked(st);
}
