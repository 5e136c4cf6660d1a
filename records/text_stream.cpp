#include "records/text_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/dos_error.h"
#include "base/pending_error.h"
#include "files/file_calls.h"
#include "files/file_io.h"
#include "records/content_digest.h"
#include "numbers/number_forms.h"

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

// Copies n <= 64 bytes as two overlapping pieces of a fixed size, without a
// call (beyond 64 bytes, memcpy).
inline void CopyShort(char* to, const char* from, size_t n) {
  auto pieces = [&](auto piece) {
    constexpr size_t size = sizeof piece;
    std::memcpy(&piece, from, size);
    decltype(piece) tail;
    std::memcpy(&tail, from + n - size, size);
    std::memcpy(to, &piece, size);
    std::memcpy(to + n - size, &tail, size);
  };
  struct Sixteen {
    char bytes[16];
  };
  struct ThirtyTwo {
    char bytes[32];
  };
  if (n > 64)
    std::memcpy(to, from, n);
  else if (n >= 32)
    pieces(ThirtyTwo{});
  else if (n >= 16)
    pieces(Sixteen{});
  else if (n >= 8)
    pieces(uint64_t{});
  else if (n >= 4)
    pieces(uint32_t{});
  else
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
}

}  // namespace

void ConnectConsoleStreams(ConsolePort port) { consolePort = port; }

// ---------------------------------------------------------------------------
// Failures, noted for the words after a runtime error
// ---------------------------------------------------------------------------

namespace {
// What the streams last said about a failure, and the last number word. They
// describe the pending error, and like it they belong to a thread.
thread_local StreamFailure lastFailure, lastNumber;
// The last number word as it is read, put into lastNumber when it is asked
// for: its line, the stream path lastNumber holds (PathVersion) and its bytes
// (a word has at most 64 bytes). Plain values, reached directly, as every
// number read notes them (the words above are reached through a check of
// their first use on the thread).
struct NotedWord {
  int line = 0;
  uint64_t pathVersion = 0;
  size_t size = 0;
  char bytes[64];
};
thread_local NotedWord noted;

const StreamFailure& NotedNumber() {
  lastNumber.code = 0;
  lastNumber.line = noted.line;
  lastNumber.word.assign(noted.bytes, noted.size);
  return lastNumber;
}
}  // namespace

const StreamFailure& LastStreamFailure() { return lastFailure; }
const StreamFailure& LastNumberWord() { return NotedNumber(); }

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
  static uint64_t last = 0;
  return ++last;
}

void TextStream::Bind(std::string path) {
  path_ = std::move(path);
  pathVersion_ = NewPathVersion();
}

// Takes an open descriptor as the stream's file, with an empty buffer.
void TextStream::Adopt(int fd, bool writing) {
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
  if (auto closing = CloseFile(fd_, path_); closing && errno != EINTR && failure == 0) failure = closing.code;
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
  if (digest_ == nullptr || ErrorPending() || kind_ != Kind::File || !IsOpen() || writing_ || atEnd_) return;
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
  if (c >= 0) ++position_;
  return c;
}

// The few bytes of most writes are copied in two overlapping pieces of a
// fixed size, without a call; the room, once made, stays for the stream's
// next files.
inline void TextStream::Append(std::string_view bytes) {
  const size_t n = bytes.size();
  if (out_.size() - outSize_ < n + 2) out_.resize(std::max(outSize_ + n + 2, 2 * BufferSize));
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
// Text operations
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

namespace {

// The first CR or byte 26 in the bytes (and LF too when lf is set), or their
// end: eight bytes at a time (a byte equal to one of them makes its high bit
// show in the mask; the lowest such bit is always a true one).
size_t LineEndIn(std::string_view bytes, bool lf) {
  constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  const char* const data = bytes.data();
  // A byte that can never occur stands in for LF when LF does not end lines:
  // CR again.
  const char third = lf ? '\n' : '\r';
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t v;
    std::memcpy(&v, data + i, 8);
    const uint64_t cr = v ^ (ones * '\r'), eot = v ^ (ones * EndOfText), nl = v ^ (ones * static_cast<uint8_t>(third));
    const uint64_t found =
        ((cr - ones) & ~cr & highs) | ((eot - ones) & ~eot & highs) | ((nl - ones) & ~nl & highs);
    if (found != 0) return i + static_cast<size_t>(__builtin_ctzll(found) / 8);
  }
  for (; i < bytes.size(); ++i)
    if (data[i] == '\r' || data[i] == EndOfText || data[i] == third) return i;
  return bytes.size();
}

}  // namespace

void ReadText(TextStream& s, std::string& into, size_t max) {
  into.clear();
  while (into.size() < max) {
    const std::string_view bytes = s.Buffered();
    if (bytes.empty()) break;
    const size_t end = LineEndIn(bytes, s.Ends() != TextStream::LineEnds::CrLf);
    const size_t take = std::min(end, max - into.size());
    // The line's end decides the file's line ends when it is the first one met.
    if (take == end && into.size() + take < max && end < bytes.size() && bytes[end] != EndOfText)
      s.MeetLineEnd(bytes[end]);
    into.append(bytes.substr(0, take));
    s.Take(take);
    if (take < bytes.size()) break;  // the line's end, or max, within the buffer
  }
}

std::string ReadText(TextStream& s, size_t max) {
  std::string text;
  ReadText(s, text, max);
  return text;
}

void SkipLine(TextStream& s) {
  if (const std::string_view bytes = s.Buffered(); bytes.size() >= 2 && bytes[0] == '\r' && bytes[1] == '\n') {
    // Most often the line has nothing left but its CR LF, whatever the line ends.
    s.MeetLineEnd('\r');
    s.Take(2);
    s.CountLine();
    return;
  }
  for (;;) {
    const std::string_view bytes = s.Buffered();
    if (bytes.empty()) return;
    const size_t end = LineEndIn(bytes, s.Ends() != TextStream::LineEnds::CrLf);
    if (end == bytes.size()) {
      s.Take(end);
      continue;
    }
    const char c = bytes[end];
    if (c == EndOfText) {
      s.Take(end);
      return;
    }
    s.MeetLineEnd(c);
    if (c == '\n') {  // an LF alone ends the line: the first line end said so
      s.Take(end + 1);
      s.CountLine();
      return;
    }
    if (end + 1 < bytes.size()) {  // the byte after the CR is in the buffer too
      s.Take(bytes[end + 1] == '\n' ? end + 2 : end + 1);
      s.CountLine();
      return;
    }
    s.Take(end + 1);
    break;
  }
  s.CountLine();
  // The console always gives CR and LF together, so this never waits for a
  // new line; a file may need one more read for its LF.
  if (s.PeekByte() == '\n') s.TakeByte();
}

namespace {

// The number word about to be parsed, for the words after a refusal: its
// bytes copied into noted, the path only when the stream or its path
// is another than the last time, so that reading numbers allocates nothing
// here and copies little.
void NoteNumber(const TextStream& s, int line, std::string_view word) {
  if (s.PathVersion() != noted.pathVersion) {
    lastNumber.path.assign(s.Path());
    noted.pathVersion = s.PathVersion();
  }
  noted.line = line;
  noted.size = std::min(word.size(), sizeof noted.bytes);
  CopyShort(noted.bytes, word.data(), noted.size);
}

// The line ends among blanks skipped before a word (a CR LF is one).
void CountSkippedLines(TextStream& s, std::string_view blanks) {
  bool afterCr = false;
  for (char c : blanks) {
    if (c == '\r' || (c == '\n' && !afterCr)) s.CountLine();
    afterCr = c == '\r';
  }
}

// A word of at most Limit bytes, gathered without a string.
template <size_t Limit>
struct Word {
  char bytes[Limit];
  size_t size = 0;
  std::string_view View() const { return {bytes, size}; }
};

// Skips the bytes 0 to 32 except 26, across line ends, and gathers the word
// that follows, at most its limit; the byte that ends it stays unread.
// False when the end, a byte 26 or an error comes first.
template <size_t Limit>
bool ReadWord(TextStream& s, Word<Limit>& word) {
  bool afterCr = false;
  for (;;) {
    const std::string_view bytes = s.Buffered();
    if (bytes.empty()) return false;
    size_t i = 0;
    for (; i < bytes.size() && static_cast<uint8_t>(bytes[i]) <= 32 && bytes[i] != EndOfText; ++i) {
      const char c = bytes[i];
      if (c == '\r' || (c == '\n' && !afterCr)) s.CountLine();  // the lines passed over, for the failure's line
      afterCr = c == '\r';
    }
    s.Take(i);
    if (i == bytes.size()) continue;
    if (bytes[i] == EndOfText) return false;
    break;
  }
  const int line = s.Line();
  while (word.size < Limit) {
    const std::string_view bytes = s.Buffered();
    if (bytes.empty()) break;
    const size_t room = std::min(bytes.size(), Limit - word.size);
    size_t i = 0;
    while (i < room && static_cast<uint8_t>(bytes[i]) > 32) ++i;
    std::memcpy(word.bytes + word.size, bytes.data(), i);
    word.size += i;
    s.Take(i);
    if (i < bytes.size()) break;  // the word's end, or its limit, within the buffer
  }
  if (ErrorPending()) return false;
  NoteNumber(s, line, word.View());
  return true;
}

// A number word refused: error 106, noted with the word and its line.
void Refused() {
  if (ErrorPending()) return;
  SetPendingError(106);
  lastFailure = NotedNumber();
  lastFailure.code = 106;
}

// The word read straight from the buffer when the blanks before it and the
// word itself lie in it, as they almost always do: the same bytes taken as
// ReadWord takes them. False, with nothing taken, when the buffer ends first.
template <size_t Limit>
bool WordInBuffer(TextStream& s, std::string_view& word, bool& found) {
  const std::string_view bytes = s.Buffered();
  size_t i = 0;
  while (i < bytes.size() && static_cast<uint8_t>(bytes[i]) <= 32 && bytes[i] != EndOfText) ++i;
  if (i == bytes.size()) return false;
  if (bytes[i] == EndOfText) {
    CountSkippedLines(s, bytes.substr(0, i));
    s.Take(i);
    found = false;
    return true;
  }
  const size_t limit = std::min(bytes.size(), i + Limit);
  size_t j = i;
  while (j < limit && static_cast<uint8_t>(bytes[j]) > 32) ++j;
  if (j == bytes.size() && j < i + Limit) return false;  // the word may go on in the next buffer
  word = bytes.substr(i, j - i);
  CountSkippedLines(s, bytes.substr(0, i));
  NoteNumber(s, s.Line(), word);
  s.Take(j);
  found = true;
  return true;
}

// A real word, straight from the buffer where it can (word then holds
// nothing); false at the end, at a byte 26 and on an error.
bool RealWord(TextStream& s, Word<RealWordLimit>& word, std::string_view& text) {
  bool found = false;
  if (WordInBuffer<RealWordLimit>(s, text, found)) return found;
  if (!ReadWord(s, word)) return false;
  text = word.View();
  return true;
}

}  // namespace

int32_t ReadWhole(TextStream& s) {
  Word<WholeWordLimit> word;
  if (!ReadWord(s, word)) return 0;
  std::optional<int32_t> n = ParseWholeWord(word.View());
  if (!n) {
    Refused();
    return 0;
  }
  return *n;
}

bool ReadReal6(TextStream& s, Real6& into) {
  into = Real6{};
  Word<RealWordLimit> word;
  std::string_view text;
  if (!RealWord(s, word, text)) return true;
  switch (ParseRealWordToReal6(text, into)) {
    case Real6Reading::Read:
      return true;
    case Real6Reading::Refused:
      Refused();
      return true;
    case Real6Reading::TooLarge:
      break;
  }
  return false;
}

long double ReadReal(TextStream& s) {
  Word<RealWordLimit> word;
  std::string_view inBuffer;
  if (!RealWord(s, word, inBuffer)) return 0;
  std::optional<long double> x = ParseRealWord(inBuffer);
  if (!x) {
    Refused();
    return 0;
  }
  return *x;
}

namespace {

// The first byte from 0 to 32 in the bytes, or their end: eight bytes at a
// time, as in LineEndIn (a byte above 127 is never one of them).
size_t BlankIn(std::string_view bytes) {
  constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  const char* const data = bytes.data();
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t v;
    std::memcpy(&v, data + i, 8);
    const uint64_t found = (v - ones * 33) & ~v & highs;
    if (found != 0) return i + static_cast<size_t>(__builtin_ctzll(found) / 8);
  }
  for (; i < bytes.size(); ++i)
    if (static_cast<uint8_t>(data[i]) <= 32) return i;
  return bytes.size();
}

// Takes the CR LF at the front of the bytes as SkipLine takes it.
void TakeLineEnd(TextStream& s, size_t at) {
  s.Take(at + 2);
  s.CountLine();
}

}  // namespace

// A line that lies in the buffer before a CR LF, shorter than max: the text
// ReadText gives and the line end SkipLine takes. The line ends of the file
// are decided already (a CR LF file), so that meeting this one decides
// nothing.
void ReadTextLine(TextStream& s, std::string& into, size_t max) {
  const std::string_view bytes = s.Buffered();
  if (s.Ends() == TextStream::LineEnds::CrLf) {
    const size_t end = LineEndIn(bytes, false);
    if (end < max && end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n') {
      into.assign(bytes.substr(0, end));
      TakeLineEnd(s, end);
      return;
    }
  }
  ReadText(s, into, max);
  SkipLine(s);
}

// A word after spaces alone (no line passed over), within the word limit and
// directly before a CR LF in the buffer: the word WordInBuffer gives, noted at
// the same line; a refused word leaves the stream after the word, as
// ReadReal6 does, and SkipLine then does nothing.
bool ReadReal6Line(TextStream& s, Real6& into, ShareMemo* memo) {
  const std::string_view bytes = s.Buffered();
  if (s.Ends() == TextStream::LineEnds::CrLf) {
    size_t start = 0;
    while (start < bytes.size() && bytes[start] == ' ') ++start;
    const size_t end = start + BlankIn(bytes.substr(start));
    if (end > start && end - start <= RealWordLimit && end + 1 < bytes.size() && bytes[end] == '\r' &&
        bytes[end + 1] == '\n') {
      const std::string_view word = bytes.substr(start, end - start);
      NoteNumber(s, s.Line(), word);
      switch (memo != nullptr ? memo->ParseRealWordToReal6(word, into) : ParseRealWordToReal6(word, into)) {
        case Real6Reading::Read:
          TakeLineEnd(s, end);
          return true;
        case Real6Reading::Refused:
          s.Take(end);
          Refused();
          return true;
        case Real6Reading::TooLarge:
          break;
      }
      TakeLineEnd(s, end);
      return false;
    }
  }
  const bool fits = ReadReal6(s, into);
  SkipLine(s);
  return fits;
}

bool AtEnd(TextStream& s) {
  if (ErrorPending()) return true;
  int c = s.PeekByte();
  return c < 0 || c == EndOfText;
}

void WriteText(TextStream& s, std::string_view text) { s.PutBytes(text); }

void WriteWhole(TextStream& s, int64_t n) {
  if (ErrorPending()) return;
  char text[FormBufferSize];
  s.PutBytes(std::string_view(text, IntegerChars(n, text)));
}

void WriteExponent(TextStream& s, long double x) {
  if (ErrorPending()) return;
  char text[FormBufferSize];
  s.PutBytes(std::string_view(text, ExponentChars(x, text)));
}

size_t PutExponentLine(TextStream& s, const Real6& x, ShareMemo* memo) {
  char* to = s.LineRoom(FormBufferSize);
  char text[FormBufferSize];
  const size_t n = memo != nullptr ? memo->ExponentChars(x, to != nullptr ? to : text)
                                   : ExponentChars(x, to != nullptr ? to : text);
  if (to != nullptr)
    s.LineMade(n);
  else
    WriteLine(s, std::string_view(text, n));
  return n;
}

void WriteExponent(TextStream& s, const Real6& x) {
  if (ErrorPending()) return;
  char text[FormBufferSize];
  s.PutBytes(std::string_view(text, ExponentChars(x, text)));
}

void WriteFixed(TextStream& s, long double x, int decimals) {
  if (ErrorPending()) return;
  char text[FormBufferSize];
  s.PutBytes(std::string_view(text, FixedChars(x, decimals, text)));
}

void WriteFixed(TextStream& s, const Real6& x, int decimals) {
  if (ErrorPending()) return;
  char text[FormBufferSize];
  s.PutBytes(std::string_view(text, FixedChars(x, decimals, text)));
}

void EndLine(TextStream& s) { s.PutBytes("\r\n"); }

void WriteLine(TextStream& s, std::string_view text) { s.PutLine(text); }

void WritePieces(TextStream& s, std::initializer_list<std::string_view> pieces) { s.PutPieces(pieces); }

bool HasReadOnlyMark(const char* path) {
  struct stat st;
  return !StatPath(path, st) && ReadOnlyMarked(st);
}
