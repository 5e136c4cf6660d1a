// Text streams: record files, the TempFile, print.txt, and the console's line
// input and screen output, all read and written through the same operations.
//
// Lines end with CR LF; byte 26 ends the readable text. A failing operation
// leaves its error pending (base/pending_error.h); while one is pending every
// operation below does nothing, and the caller decides with TakeError or
// CheckError what the failure means.
//
// Files are read and written through a buffer of 64 KiB: a write failure shows
// at the write that fills the buffer, or at Flush, Sync or Close, so a caller
// that checks after those steps catches every failure. The first file opened
// for writing makes the process ignore SIGXFSZ, so that a write beyond the
// file size limit fails with error 101 instead of ending the program, in the
// program and in every test that runs it in-process.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/dos_error.h"
#include "numbers/real6.h"

class ShareMemo;
class ContentDigest;

// The lines of the bytes a stream gives, as an editor counts them: CR LF, CR
// alone and LF alone each end one. A record's reader keeps one beside the
// stream (TextStream::TallyLines), for the lines it names.
struct LineTally {
  int line = 1;              // the line of the next byte
  int loneLf = 0;            // LFs not after a CR
  int firstLoneLfLine = 0;   // the line the first of them ends
  bool afterCr = false;      // the last byte counted was a CR
  void Count(std::string_view bytes) {
    for (const char c : bytes) {
      if (c == '\n' && !afterCr) {
        ++loneLf;
        if (firstLoneLfLine == 0) firstLoneLfLine = line;
        ++line;
      } else if (c == '\r') {
        ++line;
      }
      afterCr = c == '\r';
    }
  }
};

class TextStream {
 public:
  enum class Kind { File, ConsoleInput, ConsoleOutput };

  TextStream() = default;
  explicit TextStream(Kind kind) : kind_(kind) {}
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;
  ~TextStream();  // closes an open file without writing it out (no error is raised)

  // --- files: each failure replaces the pending error ----------------------
  // Paths are Linux paths, opened as given ("DISKY/name"). A stream is open
  // either for reading or for writing; the console streams ignore these calls.
  void Bind(std::string path);          // binds the handle to a path; opens nothing
  const std::string& Path() const { return path_; }
  // A number that changes whenever the path does and that no other stream
  // has: whether a path taken from a stream earlier is still its path.
  uint64_t PathVersion() const { return pathVersion_; }
  void OpenRead();                      // open for reading from the start
  void Create();                        // create (mode 0666 less the umask), or cut an existing file to length 0
  void CreateExclusive();               // create; fails (error 5) when the name exists
  void Close();                         // writes out the buffer (also while an error is pending), then closes
  void Reset();                         // closes without writing out, forgets the path
  void Flush();                         // writes out the buffer
  void Sync();                          // writes out the buffer and syncs the file to the disk
  // Reads bytes that the caller gives instead of a file's: source fills its
  // string with the next bytes, false at their end (a failure there is the
  // caller's to tell). The stream is open for reading them as after OpenRead,
  // until Close or Reset.
  using ByteSource = std::function<bool(std::string& bytes)>;
  void OpenSource(ByteSource source);
  bool IsOpen() const { return fd_ >= 0 || source_ != nullptr; }
  int Descriptor() const { return fd_; }
  // From now on every byte the open file gives (read) or takes (written out)
  // also goes to digest, until the stream is closed or reset.
  void DigestInto(ContentDigest* digest) { digest_ = digest; }
  // The digest the stream's bytes go to now (nullptr: none).
  ContentDigest* Digest() const { return digest_; }
  // Reading, just before the stream is closed: with a digest, fetches the
  // file's bytes to its end for the digest alone (they are not kept: the stream then reads
  // no more than it held already).
  void FetchToEnd();

  // --- byte level, for the text operations and the record rewrite ----------
  int PeekByte();                       // the next byte without taking it, -1 at the end
  int TakeByte();                       // the next byte, -1 at the end
  void PutBytes(std::string_view bytes);
  // The bytes and then CR LF: the same as PutBytes of each, in one step
  // while they leave the buffer short of full.
  void PutLine(std::string_view bytes);
  // The same for pieces of bytes, in their order.
  void PutPieces(std::initializer_list<std::string_view> pieces);
  // For a line whose text is made in place: room for at most most bytes at
  // the end of the bytes not yet written, or nullptr when the stream cannot
  // give it now; LineMade(n) then takes the first n of them and CR LF, the
  // same as PutLine of those bytes.
  char* LineRoom(size_t most);
  void LineMade(size_t n);
  // The bytes fetched and not yet taken, fetching more when none are left;
  // empty at the end, and when the stream cannot be read (as PeekByte).
  // Take(n) takes the first n of them: the text operations scan a whole
  // buffer at a time.
  std::string_view Buffered();
  void Take(size_t n) {
    if (tally_ != nullptr) tally_->Count(std::string_view(buffer_).substr(position_, n));
    position_ += n;
  }
  // From now on every byte taken is counted in tally too, until it is
  // replaced (nullptr: none), whatever is opened or closed meanwhile.
  void TallyLines(LineTally* tally) { tally_ = tally; }

  // --- lines, for the text operations ---------------------------------------
  // A file's lines end with CR LF or CR alone (an LF alone stays inside its
  // line), unless its first line ends with LF alone, as Linux editors write
  // them: then LF alone ends a line too, and a CR just before an LF belongs
  // to the line end, so the lines are those an editor shows and a rewrite in
  // CR LF keeps them. Decided by the first CR or LF that ReadText or SkipLine
  // meets after an open.
  enum class LineEnds { Undecided, CrLf, LfAlone };
  LineEnds Ends() const { return ends_; }
  void MeetLineEnd(int c) {
    if (ends_ == LineEnds::Undecided && (c == '\r' || c == '\n')) ends_ = c == '\n' ? LineEnds::LfAlone : LineEnds::CrLf;
  }
  // The line of the next byte read (1 is the first), for the words after a failure.
  int Line() const { return line_; }
  void CountLine() { ++line_; }

 private:
  Kind kind_ = Kind::File;
  std::string path_;
  uint64_t pathVersion_ = NewPathVersion();
  static uint64_t NewPathVersion();
  int fd_ = -1;
  bool writing_ = false;
  std::string buffer_;  // read: the bytes fetched
  size_t position_ = 0; // read position in buffer_
  std::string out_;     // write: the bytes not yet written are the first outSize_
  size_t outSize_ = 0;
  void Append(std::string_view bytes);  // to the bytes not yet written
  std::string_view Unwritten() const { return {out_.data(), outSize_}; }
  bool atEnd_ = false;  // the file has no more bytes to fetch
  LineEnds ends_ = LineEnds::Undecided;
  int line_ = 1;
  ContentDigest* digest_ = nullptr;
  LineTally* tally_ = nullptr;
  ByteSource source_;
  int64_t unstarted_ = 0;  // bytes written since the disk was last told to start (NoteWritten)
  void Failed(int n, bool replacing);  // leaves n pending and notes where (StreamFailure)
  bool Fill();          // fetches more bytes for reading; false at the end
  void Adopt(int fd, bool writing);
};

// A failure of a stream as the stream set it: the error number, the file, its
// line and, for a number word refused, the word. The program says it in words
// after a runtime error. LastStreamFailure is the one behind the pending error
// when its code is the pending error's; LastNumberWord is the last number word
// any stream read (a value too large to keep is found after the read).
struct StreamFailure {
  int code = 0;
  std::string path;
  int line = 0;
  std::string word;
};
const StreamFailure& LastStreamFailure();
const StreamFailure& LastNumberWord();
// Notes a number word that a reader of its own took from s's buffer (at
// line), as the text operations below note the words they read.
void NoteNumberWord(const TextStream& s, int line, std::string_view word);
// The item of a failure given as a value (205) for the number word last read,
// whose value is too large to keep: LastNumberWord names it.
inline constexpr const char* TooLargeWordItem = "number word";

// The console's line input (each line is one ReadLine, given with CR LF) and
// its screen output (the current window, colours and cursor).
extern TextStream ConsoleInput;
extern TextStream ConsoleOutput;

// Where the console streams read their lines and write their text: the
// console's ReadLine and PutText, connected by the program's start-up
// (ConnectConsoleStreams in shell/shell.h). Unconnected, the input is at its
// end and the output goes nowhere.
struct ConsolePort {
  std::string (*readLine)() = nullptr;
  void (*write)(std::string_view text) = nullptr;
};
void ConnectConsoleStreams(ConsolePort port);

// The characters up to, not including, the next CR or byte 26, at most max;
// the rest of the line stays unread. At the end it gives the empty text.
std::string ReadText(TextStream& s, size_t max = 255);
// The same into a string that keeps its storage from one line to the next.
void ReadText(TextStream& s, std::string& into, size_t max = 255);
// Consumes everything up to and including the next CR and one LF directly
// after it; stops in front of a byte 26 and at the end.
void SkipLine(TextStream& s);
// The same, giving the number of bytes it passed over before the line end.
size_t SkipRestOfLine(TextStream& s);
// Reads a whole-number word (skipping bytes 0-32 except 26 across lines);
// error 106 and 0 when it is refused; 0 without error at the end.
int32_t ReadWhole(TextStream& s);
// Reads a real-number word, as ReadWhole; words of at most 64 bytes.
long double ReadReal(TextStream& s);
// The same word straight into a Real6 (the value TryToReal6 gives for
// ReadReal's): false, with 0, when it is beyond a Real6 (no error is left
// pending for that); a refused word leaves error 106 and 0, as ReadReal.
bool ReadReal6(TextStream& s, Real6& into);
// The word ReadReal reads, as it stands (at most 64 bytes): false, with
// nothing, when the end or a byte 26 comes first.
bool ReadRealWord(TextStream& s, std::string& word);
// True when no byte is left or the next byte is 26 (and while an error is pending).
bool AtEnd(TextStream& s);
// A whole line in one step, as the record readers read it: the same as
// ReadText(s, into, max) and then SkipLine, and as ReadReal6 and then
// SkipLine. Where the line lies in the buffer and ends in CR LF (the blanks
// before a number word spaces alone), it is found by one scan; any other
// line is read by those steps. A memo, if given, holds the readings of the
// words met before (numbers/number_forms.h).
void ReadTextLine(TextStream& s, std::string& into, size_t max = 255);
bool ReadReal6Line(TextStream& s, Real6& into, ShareMemo* memo = nullptr);

void WriteText(TextStream& s, std::string_view text);
void WriteWhole(TextStream& s, int64_t n);
void WriteExponent(TextStream& s, long double x);
void WriteExponent(TextStream& s, const Real6& x);  // the same as for x.Value()
// The exponent form of x and CR LF, as WriteLine of ExponentForm(x), made in
// the stream's buffer (a form copied just after it is made waits for its
// own bytes to be stored); with a memo, its forms made before
// (numbers/number_forms.h). Gives the form's length.
size_t PutExponentLine(TextStream& s, const Real6& x, ShareMemo* memo = nullptr);
void WriteFixed(TextStream& s, long double x, int decimals);
void WriteFixed(TextStream& s, const Real6& x, int decimals);  // the same as for x.Value()
void EndLine(TextStream& s);
// text and then CR LF, given to the stream at once: the same bytes, and the
// same failures, as WriteText and then EndLine.
void WriteLine(TextStream& s, std::string_view text);
// The pieces given to the stream at once, in their order: the same bytes,
// and the same failures, as a WriteText of each.
void WritePieces(TextStream& s, std::initializer_list<std::string_view> pieces);

// A large file is written out while it is still being made: every
// WritebackStep bytes written, the disk is told to start on them
// (StartWriteback), so that the sync at the end waits for little more than
// the last part. Only a hint: a device or pipe refuses it, and the sync
// reports every failure.
inline constexpr int64_t WritebackStep = 1 << 20;
// Counts bytes written to fd in unstarted and starts the disk on them once
// they reach WritebackStep.
void NoteWritten(int fd, int64_t bytes, int64_t& unstarted);

// Whether a file has the read-only mark: an ordinary file without write
// permission for its owner. Honoured for every user, root included (the
// system itself would let root write it). A missing file has no mark.
bool HasReadOnlyMark(const char* path);
