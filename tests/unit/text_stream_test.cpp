// The text streams: files through the Linux calls, the console's line input
// and screen output, and the text operations on them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/pending_error.h"
#include "console/console.h"
#include "records/content_digest.h"
#include "numbers/number_forms.h"
#include "numbers/real6.h"
#include "records/text_stream.h"
#include "shell/shell.h"
#include "support/files.h"
#include "support/scripted_console.h"

namespace {

// Each test runs in its own temporary directory.
class TextStreamTest : public ::testing::Test {
 protected:
  // The pending error outlasts the test that left it and makes reads and writes do nothing, so it
  // is taken here before the first file is opened.
  void SetUp() override {
    TakeError();
    work_ = std::make_unique<TemporaryWorkingDirectory>(false);
  }
  // The order matters: the stream drops its file and buffer first, then any error is taken, and
  // the directory goes last, once s no longer has a file open in it.
  void TearDown() override {
    s.Reset();
    TakeError();
    work_.reset();
  }
  // Writes the bytes to a file and opens it for reading.
  void OpenWith(std::string_view bytes) {
    WriteFileBytes("in.txt", bytes);
    s.Bind("in.txt");
    s.OpenRead();
    // A failed ASSERT returns from this helper alone; the test that called it still runs on.
    ASSERT_EQ(TakeError(), 0);
  }

  // One stream serves a whole test and is bound and opened again for each case, so nothing decided
  // for one file may carry over to the next.
  TextStream s;
  std::unique_ptr<TemporaryWorkingDirectory> work_;
};

// Reads every line as a record reader does: text, then SkipLine, until AtEnd.
std::vector<std::string> Lines(TextStream& s) {
  std::vector<std::string> lines;
  for (int guard = 0; guard < 1000 && !AtEnd(s); ++guard) {
    lines.push_back(ReadText(s));
    SkipLine(s);
  }
  return lines;
}

// The first line end met decides whether a lone LF ends lines in that file. In "ab\r\r\ncd" the
// first SkipLine takes one CR and sees another CR, not an LF, so it stops; the second takes CR and
// LF together. That gives "ab", "" and "cd".
TEST_F(TextStreamTest, LineEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"CR alone", "ab\rcd\r", {"ab", "cd"}},
      {"LF alone after the first line is an ordinary character", "ab\r\ncd\nef\r\n", {"ab", "cd\nef"}},
      {"LF alone ends every line when it ends the first", "ab\ncd\n", {"ab", "cd"}},
      {"LF lines: a CR just before an LF is part of the line end", "ab\ncd\r\nef", {"ab", "cd", "ef"}},
      {"LF lines: a CR alone ends a line too", "ab\n\rc\rd\n", {"ab", "", "c", "d"}},
      {"LF lines: an empty line", "ab\n\ncd\n", {"ab", "", "cd"}},
      {"CR CR LF is two line ends", "ab\r\r\ncd", {"ab", "", "cd"}},
      {"missing last line end", "ab\r\ncd", {"ab", "cd"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"byte 26 after the last line", "ab\r\n\x1a", {"ab"}},
      {"byte 26 inside a line", "ab\x1a" "cd\r\nef\r\n", {"ab"}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    // Each case must decide its line ends afresh. The third file settles on CR LF, yet the fourth,
    // read through the same stream, has to treat LF as a line end.
    OpenWith(c.bytes);
    EXPECT_EQ(Lines(s), c.lines) << c.name;
    EXPECT_EQ(TakeError(), 0) << c.name;
    s.Close();
  }
}

TEST_F(TextStreamTest, ByteTwentySixStaysUnread) {
  // The literal is split because a hexadecimal escape takes every hex digit after it, and 'c' and
  // 'd' are hex digits.
  OpenWith("ab\x1a" "cd");
  EXPECT_EQ(ReadText(s), "ab");
  // SkipLine finds no line end before byte 26 and stops in front of it, so the byte is still there
  // for the checks below.
  SkipLine(s);
  EXPECT_TRUE(AtEnd(s));
  EXPECT_EQ(s.PeekByte(), 26);
  // No word has begun when byte 26 is met, so the result is 0 with no error; a malformed word
  // would give 106.
  EXPECT_EQ(ReadWhole(s), 0);
  EXPECT_EQ(s.PeekByte(), 26);
  EXPECT_EQ(s.TakeByte(), 26) << "the byte level gives it like any other byte";
  EXPECT_EQ(s.TakeByte(), 'c');
  EXPECT_EQ(TakeError(), 0);
}

// A stream's digest covers every byte of its file: read up to a byte 26 and
// fetched to the end from there, and written out in several pieces.
TEST_F(TextStreamTest, DigestSeesEveryByteOfTheFile) {
  // The run of 200,000 bytes is longer than several 64 KiB buffers, so what follows byte 26 cannot
  // all have arrived with the first read.
  const std::string bytes = "ab\r\n\x1a" + std::string(200'000, 'x') + "\r\nrest";
  ContentDigest expected;
  expected.Add(bytes);
  OpenWith(bytes);
  ContentDigest read;
  // The digest is attached before the first read operation, so that it takes in the first buffer
  // as well.
  s.DigestInto(&read);
  EXPECT_EQ(ReadText(s), "ab");
  SkipLine(s);
  EXPECT_TRUE(AtEnd(s));
  // The text operations stop at byte 26. Without this call the digest would lack whatever part of
  // the file had not been fetched by then.
  s.FetchToEnd();
  s.Close();
  EXPECT_EQ(TakeError(), 0);
  EXPECT_EQ(read.Hex(), expected.Hex());

  TextStream out;
  out.Bind("out.txt");
  out.Create();
  ContentDigest written;
  out.DigestInto(&written);
  // The 200,011 bytes go out as 200 pieces of 1000 and one of 11, as substr shortens the last one.
  // The digest must not depend on how the bytes were divided.
  for (size_t at = 0; at < bytes.size(); at += 1000) WriteText(out, std::string_view(bytes).substr(at, 1000));
  // Close writes out what is still in the buffer; the file and the digest are compared after that.
  out.Close();
  EXPECT_EQ(TakeError(), 0);
  EXPECT_EQ(ReadFileBytes("out.txt"), bytes);
  EXPECT_EQ(written.Hex(), expected.Hex());
}

TEST_F(TextStreamTest, ReadTextKeepsTheRestOfALongLine) {
  OpenWith(std::string(300, 'x') + "\r\nnext\r\n");
  // Of the 300 bytes, 255 are taken here and 10 by the next call. SkipLine then drops the
  // remaining 35 with the line end.
  EXPECT_EQ(ReadText(s), std::string(255, 'x'));
  EXPECT_EQ(ReadText(s, 10), std::string(10, 'x'));
  SkipLine(s);
  EXPECT_EQ(ReadText(s), "next");
}

TEST_F(TextStreamTest, ReadingPastTheEndGivesNothingWithoutError) {
  OpenWith("7\r\n");
  EXPECT_EQ(ReadWhole(s), 7);
  SkipLine(s);
  // The round is repeated because meeting the end must change nothing: each later call gives the
  // same empty result.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(AtEnd(s));
    EXPECT_EQ(ReadText(s), "");
    EXPECT_EQ(ReadWhole(s), 0);
    EXPECT_EQ(ReadReal(s), 0.0L);
    SkipLine(s);
    EXPECT_EQ(s.TakeByte(), -1);
  }
  EXPECT_EQ(TakeError(), 0);
}

// A line end that falls between two reads of the file: CR at the end of one
// buffer's worth, LF at the start of the next.
TEST_F(TextStreamTest, LinesAcrossTheBufferBoundary) {
  std::string bytes;
  std::vector<std::string> expected;
  // With skip 0 the first line's CR and LF are bytes 65534 and 65535, both inside the first 65536.
  // With skip 1 the LF is byte 65536 and falls into the next buffer; with skip 2 both do. The
  // 70000-byte line is longer than a whole buffer.
  for (size_t length : {65534u, 0u, 70000u, 3u}) {
    // Each line has its own letter, 'a' to 'd', so text that slips into a neighbouring line shows
    // up.
    std::string line(length, static_cast<char>('a' + expected.size()));
    bytes += line + "\r\n";
    expected.push_back(line);
  }
  for (size_t skip : {0u, 1u, 2u}) {  // put the CR LF of the first line on each side of 65536
    OpenWith(std::string(skip, 'z') + bytes);
    std::vector<std::string> lines;
    while (!AtEnd(s)) {
      // The limit is above the longest line; the default of 255 would cut the long ones.
      lines.push_back(ReadText(s, 100000));
      SkipLine(s);
    }
    std::vector<std::string> want = expected;
    want[0] = std::string(skip, 'z') + want[0];
    EXPECT_EQ(lines, want) << "skip " << skip;
    s.Close();
  }
}

// A word ends at a byte of 32 or below, or at its limit of 32 bytes for whole numbers and 64 for
// reals. With 31 zeros and "12" the word is the zeros and the 1, so the value is 1 and "2" stays
// unread. Byte 127 is above 32, so it starts a word and is refused with the 5.
TEST_F(TextStreamTest, NumberWords) {
  enum Kind { Whole, Real };
  struct Case {
    const char* name;
    std::string bytes;
    Kind kind;
    long double value;
    int error;
    std::string rest;  // ReadText after the number: what stays unread
  } cases[] = {
      {"word then blank", "12 abc\r\n", Whole, 12, 0, " abc"},
      {"word glued to letters", "12abc\r\n", Whole, 0, 106, ""},
      {"blanks and blank lines first", " \t\r\n\r\n  \r\n -7\r\n", Whole, -7, 0, ""},
      {"control bytes are blanks", "\x01\x1f\x7f" "5", Whole, 0, 106, ""},
      {"blanks only", "   \r\n  ", Whole, 0, 0, ""},
      {"byte 26 first", " \x1a" "5", Whole, 0, 0, ""},
      {"byte 26 ends the word", "12\x1a", Whole, 12, 0, ""},
      {"missing line end", "99", Whole, 99, 0, ""},
      {"hexadecimal", "$1F\r\n", Whole, 31, 0, ""},
      {"32 bytes", std::string(30, '0') + "12\r\n", Whole, 12, 0, ""},
      {"33 bytes: the 33rd stays unread", std::string(31, '0') + "12\r\n", Whole, 1, 0, "2"},
      {"decimal comma", "33,3\r\n", Real, 0, 106, ""},
      {"exponent form", " 2.50000000000000E+0001\r\n", Real, 25, 0, ""},
      {"real then text", "0.5x y\r\n", Real, 0, 106, " y"},
      {"64 bytes", std::string(61, '0') + "2.5\r\n", Real, 2.5L, 0, ""},
      {"65 bytes: the 65th stays unread", std::string(62, '0') + "2.5\r\n", Real, 2, 0, "5"},
  };
  for (const Case& c : cases) {
    OpenWith(c.bytes);
    long double got = c.kind == Whole ? static_cast<long double>(ReadWhole(s)) : ReadReal(s);
    EXPECT_EQ(got, c.value) << c.name;
    // The error has to be taken before ReadText, which gives an empty text while one is pending
    // and would hide what was left unread.
    EXPECT_EQ(TakeError(), c.error) << c.name;
    EXPECT_EQ(ReadText(s), c.rest) << c.name;
    s.Close();
  }
}

// The word and the file of a refusal are those of the last number read, also
// when the same stream reads another file of a name just as long, and when
// another stream reads the same file.
TEST_F(TextStreamTest, ARefusedWordIsNotedWithItsFileAndLine) {
  WriteFileBytes("a.txt", "12x\r\n");
  WriteFileBytes("b.txt", " 2.50000000000000E+0001\r\n7y\r\n");
  struct Step {
    TextStream* stream;
    const char* path;
    std::string word;
    int line;
  };
  TextStream other;
  const Step steps[] = {{&s, "a.txt", "12x", 1}, {&s, "b.txt", "7y", 2}, {&other, "a.txt", "12x", 1}};
  for (const Step& step : steps) {
    step.stream->Bind(step.path);
    step.stream->OpenRead();
    Real6 r;
    while (!AtEnd(*step.stream) && !ErrorPending()) ReadReal6Line(*step.stream, r);
    EXPECT_EQ(TakeError(), 106) << step.path;
    // The details are read after TakeError has cleared the error number: they stay available until
    // another failure replaces them.
    const StreamFailure& f = LastStreamFailure();
    EXPECT_EQ(f.path, step.path);
    EXPECT_EQ(f.word, step.word);
    EXPECT_EQ(f.line, step.line);
    EXPECT_EQ(LastNumberWord().word, step.word);
    step.stream->Close();
  }
}

TEST_F(TextStreamTest, TheByteEndingAWordStaysUnreadForSkipLine) {
  OpenWith("12 34\r\n56\r\n");
  EXPECT_EQ(ReadWhole(s), 12);
  EXPECT_EQ(s.PeekByte(), ' ');
  // The skip starts at the blank, so the unread "34" goes with the rest of its line and the next
  // number is 56.
  SkipLine(s);
  EXPECT_EQ(ReadWhole(s), 56);
  EXPECT_EQ(s.PeekByte(), '\r');
}

TEST_F(TextStreamTest, WrittenTextAndNumbers) {
  s.Bind("out.txt");
  s.Create();
  WriteText(s, "Atlas");
  EndLine(s);
  WriteWhole(s, -5);
  EndLine(s);
  WriteExponent(s, 25);
  EndLine(s);
  WriteFixed(s, 25, 3);
  EndLine(s);
  s.Close();
  EXPECT_EQ(TakeError(), 0);
  // The exponent form begins with a blank where a negative number has its sign, so both kinds are
  // equally wide.
  EXPECT_EQ(ReadFileBytes("out.txt"), "Atlas\r\n-5\r\n 2.50000000000000E+0001\r\n25.000\r\n");
}

// A form made in the stream's buffer gives the bytes of WriteLine of the
// form, wherever it falls: lines of other lengths in between move every form
// across the buffer's end once in a while.
TEST_F(TextStreamTest, AnExponentLineMadeInPlaceIsTheLineOfItsForm) {
  TextStream made;
  made.Bind("made.txt");
  made.Create();
  s.Bind("copied.txt");
  s.Create();
  // The memo is used on even rounds and the values repeat every 97 rounds. As 97 is odd, the same
  // value comes both ways: round 0 goes through the memo and round 97 does not.
  ShareMemo memo;
  for (int i = 0; i < 20000; ++i) {
    const Real6 x = *TryToReal6(static_cast<long double>(i % 97) * 1.25L - 40.0L);
    // Fillers of 0 to 6 letters make the pairs of lines repeat every 210 bytes, 7 forms of 25 and
    // 35 for the fillers with their line ends. As 65536 is no multiple of 210, the buffer's end
    // meets different places in a line.
    const std::string filler(static_cast<size_t>(i % 7), 'a');
    WriteLine(made, filler);
    WriteLine(s, filler);
    // The result counts the form without its line end: sign, digit, point, 14 decimals, E, sign
    // and 4 exponent digits make 23.
    EXPECT_EQ(PutExponentLine(made, x, i % 2 == 0 ? &memo : nullptr), 23u);
    WriteLine(s, ExponentForm(x));
  }
  made.Close();
  s.Close();
  ASSERT_EQ(TakeError(), 0);
  const std::string bytes = ReadFileBytes("made.txt");
  // This makes sure that the output really passed the buffer's end several times; otherwise equal
  // files would prove little.
  EXPECT_GT(bytes.size(), 4u * 64 * 1024);
  EXPECT_EQ(bytes, ReadFileBytes("copied.txt"));
}

TEST_F(TextStreamTest, AnExponentLineMadeInPlaceFailsAsAnyLine) {
  // On Linux /dev/full opens normally and fails every write with ENOSPC, so the error appears when
  // the buffer is written out, not at Create.
  s.Bind("/dev/full");
  s.Create();
  ASSERT_EQ(TakeError(), 0);
  // Each line is 25 bytes with its CR LF, so 3000 of them are 75,000 bytes, more than the 65,536
  // of the buffer.
  for (int i = 0; i < 3000; ++i) PutExponentLine(s, *TryToReal6(1.5L));  // more than the buffer holds
  EXPECT_EQ(TakeError(), 101);
  s.Close();
  EXPECT_EQ(TakeError(), 0) << "the failed bytes are not written again";

  TextStream reading;
  WriteFileBytes("in.txt", "1\r\n");
  reading.Bind("in.txt");
  reading.OpenRead();
  PutExponentLine(reading, *TryToReal6(2.0L));
  EXPECT_EQ(TakeError(), 103) << "a stream open for reading";
}

// The pending error belongs to its thread: a stream failing beside the
// program leaves the program's own streams going.
TEST_F(TextStreamTest, AFailureOnAnotherThreadIsThatThreadsOwn) {
  int besideError = 0;
  std::thread([&] {
    TextStream full;
    full.Bind("/dev/full");
    full.Create();
    WriteText(full, "x");
    // A single byte would just wait in the buffer; the flush forces the write that fails.
    full.Flush();
    // The error must be taken inside the thread, since TakeError on the main thread would look at
    // that thread's own error. The join makes the copied number ready to read.
    besideError = TakeError();
  }).join();
  EXPECT_EQ(besideError, 101);
  EXPECT_FALSE(ErrorPending());
  s.Bind("out.txt");
  s.Create();
  WriteText(s, "y");
  s.Close();
  EXPECT_EQ(TakeError(), 0);
  EXPECT_EQ(ReadFileBytes("out.txt"), "y");
}

TEST_F(TextStreamTest, APendingErrorBlocksReadsUntilTaken) {
  OpenWith("12\r\nabc\r\n");
  SetPendingError(2);
  EXPECT_EQ(ReadWhole(s), 0);
  EXPECT_EQ(ReadReal(s), 0.0L);
  EXPECT_EQ(ReadText(s), "");
  // AtEnd answers true while an error is pending, so a loop that reads until AtEnd stops instead
  // of spinning on empty results.
  EXPECT_TRUE(AtEnd(s));
  SkipLine(s);
  EXPECT_EQ(s.PeekByte(), -1);
  EXPECT_EQ(s.TakeByte(), -1);
  EXPECT_EQ(TakeError(), 2) << "the first error stays";
  EXPECT_EQ(ReadWhole(s), 12) << "nothing was consumed while it was pending";
  SkipLine(s);
  EXPECT_EQ(ReadText(s), "abc");
}

TEST_F(TextStreamTest, APendingErrorBlocksWritesButCloseStillWritesOut) {
  s.Bind("out.txt");
  s.Create();
  // This text is in the buffer before the error is set. What is put after it is dropped, not
  // postponed, so neither "x" nor "y" reaches the file at Close.
  WriteText(s, "kept");
  SetPendingError(106);
  WriteText(s, "x");
  WriteWhole(s, 1);
  WriteExponent(s, 1);
  WriteFixed(s, 1, 0);
  EndLine(s);
  s.PutBytes("y");
  s.Flush();
  s.Sync();
  s.Close();
  EXPECT_EQ(TakeError(), 106) << "a successful close leaves the pending error";
  EXPECT_EQ(ReadFileBytes("out.txt"), "kept");
}

TEST_F(TextStreamTest, OpenAndCloseReplaceThePendingErrorWhenTheyFail) {
  SetPendingError(106);
  s.Bind("missing");
  s.OpenRead();
  EXPECT_EQ(TakeError(), 2);

  s.Bind("/dev/full");
  s.Create();
  ASSERT_EQ(TakeError(), 0);
  // The text must go in before the error is set: afterwards it would be dropped and Close would
  // have nothing to write, hence nothing to fail on.
  WriteText(s, "x");
  SetPendingError(106);
  s.Close();
  EXPECT_EQ(TakeError(), 101);
}

TEST_F(TextStreamTest, AWriteToAFullDiskFailsAtFlushCloseOrTheFillingWrite) {
  s.Bind("/dev/full");
  s.Create();
  ASSERT_EQ(TakeError(), 0);
  WriteText(s, "x");
  EndLine(s);
  EXPECT_EQ(TakeError(), 0) << "still in the buffer";
  s.Flush();
  EXPECT_EQ(TakeError(), 101);

  WriteText(s, "y");
  s.Close();
  EXPECT_EQ(TakeError(), 101);

  // Close keeps the bound path, so Create can open the same file again without Bind.
  s.Create();
  WriteText(s, std::string(100000, 'z'));
  EXPECT_EQ(TakeError(), 101) << "the write that fills the buffer";
  s.Close();
  EXPECT_EQ(TakeError(), 0) << "the failed bytes are not written again";

  s.Create();
  WriteText(s, "w");
  // Sync has to write the buffer out first, so it meets the full device just as Flush does.
  s.Sync();
  EXPECT_EQ(TakeError(), 101);
}

// A write beyond the file size limit gives error 101 and the program goes on
// (the limit's signal is ignored). Run in a child so the limit stays there.
TEST_F(TextStreamTest, AWriteBeyondTheFileSizeLimitGives101) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it runs none of the parent's exit handlers and never goes
  // on with the tests. Status 1 or 2 means that its preparation failed; otherwise the status is
  // the stream's error number.
  if (child == 0) {
    rlimit limit{1000, 1000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(1);
    TextStream out;
    out.Bind("big.txt");
    out.Create();
    if (TakeError() != 0) _exit(2);
    // The 5000 bytes fit in the buffer, so the limit is met at Close. The kernel accepts the first
    // 1000, and the write of the remainder fails with EFBIG, which becomes 101.
    WriteText(out, std::string(5000, 'b'));
    out.Close();
    _exit(TakeError());
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(ReadFileBytes("big.txt"), std::string(1000, 'b')) << "the part the limit allowed";
}

// Many system errors share one number. ENXIO is what opening a pipe for writing without waiting
// gives when nobody reads it, so the pipe case in OpenFailures also ends as 5.
TEST_F(TextStreamTest, ErrorNumberTable) {
  struct Case {
    int err, number;
  } cases[] = {
      {ENOENT, 2},  {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3},    {EMFILE, 4},    {ENFILE, 4},
      {EACCES, 5},  {EPERM, 5},   {EROFS, 5},        {EISDIR, 5},   {EEXIST, 5},    {ETXTBSY, 5},
      {ENOSPC, 101}, {EDQUOT, 101}, {EFBIG, 101},    {EIO, 29},     {EINVAL, 5},    {ENXIO, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorNumberFor(c.err), c.number) << "errno " << c.err;
}

TEST_F(TextStreamTest, OpenFailures) {
  ASSERT_EQ(mkdir("dir", 0777), 0);
  WriteFileBytes("plain", "x");
  ASSERT_EQ(mkfifo("pipe", 0666), 0);
  struct Case {
    const char* path;
    // The expected number for each way of opening, where 0 means that it succeeds. A missing
    // directory gives ENOENT just as a missing file does, yet "nodir/missing" must give 3 and
    // "missing" 2, so errno alone does not settle the number.
    int read, create, createExclusive;
  } cases[] = {
      {"missing", 2, 0, 0},
      {"nodir/missing", 3, 3, 3},
      {"plain/missing", 3, 3, 3},
      {"dir", 5, 5, 5},
      {"pipe", 5, 5, 5},  // refused at once, without waiting for a writer or a reader
      {"", 2, 2, 2},
  };
  for (const Case& c : cases) {
    for (int op = 0; op < 3; ++op) {
      // A successful Create leaves the file behind, and CreateExclusive would then be refused, so
      // the name is freed before each operation.
      std::filesystem::remove("missing");
      s.Bind(c.path);
      if (op == 0) s.OpenRead();
      if (op == 1) s.Create();
      if (op == 2) s.CreateExclusive();
      int want = op == 0 ? c.read : op == 1 ? c.create : c.createExclusive;
      EXPECT_EQ(TakeError(), want) << c.path << " operation " << op;
      EXPECT_EQ(s.IsOpen(), want == 0) << c.path << " operation " << op;
      // Closing is also done after a failed open, where it must not raise an error of its own.
      s.Close();
      EXPECT_EQ(TakeError(), 0);
    }
  }
}

TEST_F(TextStreamTest, CreateCutsAnExistingFileButNotAReadOnlyOne) {
  WriteFileBytes("rec", "old content");
  s.Bind("rec");
  s.Create();
  ASSERT_EQ(TakeError(), 0);
  EXPECT_EQ(ReadFileBytes("rec"), "") << "cut at once";
  WriteText(s, "new");
  s.Close();
  EXPECT_EQ(ReadFileBytes("rec"), "new");

  ASSERT_EQ(chmod("rec", 0444), 0);
  s.Create();
  // The file lacks write permission, so the open is refused with EACCES, which is 5. The refusal
  // must come before any cutting, as the check of the content shows.
  EXPECT_EQ(TakeError(), 5);
  EXPECT_FALSE(s.IsOpen());
  EXPECT_EQ(ReadFileBytes("rec"), "new") << "the read-only file is untouched";
}

TEST_F(TextStreamTest, CreateExclusiveRefusesAnExistingName) {
  WriteFileBytes("taken", "keep");
  s.Bind("taken");
  s.CreateExclusive();
  EXPECT_EQ(TakeError(), 5);
  EXPECT_FALSE(s.IsOpen());
  EXPECT_EQ(ReadFileBytes("taken"), "keep");

  s.Bind("fresh");
  s.CreateExclusive();
  ASSERT_EQ(TakeError(), 0);
  WriteText(s, "made");
  s.Close();
  EXPECT_EQ(ReadFileBytes("fresh"), "made");
}

TEST_F(TextStreamTest, NewFilesGetMode0666LessTheUmask) {
  mode_t old = umask(022);
  s.Bind("m");
  s.Create();
  s.Close();
  // The umask belongs to the whole process. It is put back before the first assertion, so a
  // failure cannot leave it changed for later tests. Here 0666 without the bits of 022 is 0644.
  umask(old);
  struct stat st;
  ASSERT_EQ(stat("m", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(TextStreamTest, ResetDropsTheBufferAndThePath) {
  s.Bind("out.txt");
  s.Create();
  WriteText(s, "never written");
  // Unlike Close, Reset throws the buffered text away. Create had already made the file, which
  // therefore exists but is empty.
  s.Reset();
  EXPECT_FALSE(s.IsOpen());
  EXPECT_EQ(s.Path(), "");
  EXPECT_EQ(ReadFileBytes("out.txt"), "");
  EXPECT_EQ(TakeError(), 0);
}

TEST_F(TextStreamTest, UsingAStreamInTheWrongDirectionGives103) {
  s.Bind("out.txt");
  EXPECT_EQ(ReadText(s), "");
  // The error is taken after each wrong use; if it stayed pending, the next call would be stopped
  // by it and not by its own check of the direction.
  EXPECT_EQ(TakeError(), 103) << "not open";
  WriteText(s, "x");
  EXPECT_EQ(TakeError(), 103) << "not open";

  s.Create();
  EXPECT_EQ(ReadWhole(s), 0);
  EXPECT_EQ(TakeError(), 103) << "open for writing";
  EXPECT_TRUE(AtEnd(s));
  EXPECT_EQ(TakeError(), 103);

  OpenWith("abc");
  WriteText(s, "x");
  EXPECT_EQ(TakeError(), 103) << "open for reading";
  // The refused write must not disturb the reading position: the text is still read from its first
  // byte.
  EXPECT_EQ(ReadText(s), "abc");
}

TEST_F(TextStreamTest, DescriptorsAreCloseOnExecAndClosedByClose) {
  OpenWith("abc");
  int fd = s.Descriptor();
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  s.Close();
  // The number was saved before Close because the stream then reports -1; fcntl gives -1 for a
  // descriptor that is no longer open.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "closed";
  EXPECT_EQ(s.Descriptor(), -1);
}

// --- the console streams -----------------------------------------------------

class ConsoleStreamTest : public ::testing::Test {
 protected:
  // The screen and the console streams are global and shared by these tests. The screen is made
  // new and input left unread by an earlier test is dropped, so each test starts from its own
  // script.
  void SetUp() override {
    TheScreen = CellScreen();
    TakeError();
    ConnectConsole(console);
    ConnectConsoleStreams();
    ConsoleInput.Reset();
  }
  void TearDown() override {
    ConsoleInput.Reset();
    TakeError();
  }
  ScriptedConsole console;
};

TEST_F(ConsoleStreamTest, ANumberIsAwaitedAcrossEmptyAndBlankLines) {
  // The first two lines hold no word, so ReadWhole asks for another until it finds 42. SkipLine
  // then drops " rest" from the line already taken, without asking for more.
  console.Line("").Line("   ").Line(" 42 rest");
  EXPECT_EQ(ReadWhole(ConsoleInput), 42);
  SkipLine(ConsoleInput);
  EXPECT_TRUE(console.ScriptDone());
  EXPECT_EQ(TakeError(), 0);
}

TEST_F(ConsoleStreamTest, SkipLineNeverAsksForTheNextLine) {
  console.Line("12");
  EXPECT_EQ(ReadWhole(ConsoleInput), 12);
  // Asking for a line the script does not have would throw.
  EXPECT_NO_THROW(SkipLine(ConsoleInput));
  // The first SkipLine used up the line end of "12", so a new line is needed before there is text
  // to read. The last call below has nothing left to use and must ask the script.
  console.Line("abc");
  EXPECT_EQ(ReadText(ConsoleInput), "abc");
  EXPECT_NO_THROW(SkipLine(ConsoleInput));
  EXPECT_THROW(SkipLine(ConsoleInput), ScriptExhausted) << "with nothing unread it takes a new line";
}

TEST_F(ConsoleStreamTest, ARefusedWordLeavesTheRestOfItsLine) {
  console.Line("abc 25").Line("1.5");
  EXPECT_EQ(ReadReal(ConsoleInput), 0.0L);
  // SkipLine does nothing while an error is pending. Without this the " 25" would stay and be read
  // as the next number instead of 1.5.
  EXPECT_EQ(TakeError(), 106);
  SkipLine(ConsoleInput);
  EXPECT_EQ(ReadReal(ConsoleInput), 1.5L);
  EXPECT_EQ(TakeError(), 0);
}

TEST_F(ConsoleStreamTest, TheConsoleInputHasNoEnd) {
  console.Line("");
  EXPECT_FALSE(AtEnd(ConsoleInput));
  // An empty line is still input: ReadText gives an empty text from it, and SkipLine uses up its
  // end.
  EXPECT_EQ(ReadText(ConsoleInput), "");
  SkipLine(ConsoleInput);
  EXPECT_TRUE(console.ScriptDone());
}

TEST_F(ConsoleStreamTest, APendingErrorTakesNoLineAndWritesNothing) {
  SetPendingError(106);
  // No line in the script: a read that asked for one would throw.
  EXPECT_EQ(ReadWhole(ConsoleInput), 0);
  EXPECT_EQ(ReadText(ConsoleInput), "");
  // The console has no end of its own; the answer is true here because of the pending error.
  EXPECT_TRUE(AtEnd(ConsoleInput));
  SkipLine(ConsoleInput);
  WriteText(ConsoleOutput, "hidden");
  EndLine(ConsoleOutput);
  EXPECT_EQ(CellsText(TheScreen, 1, 1, 6), "      ");
  EXPECT_EQ(TakeError(), 106);
}

TEST_F(ConsoleStreamTest, OutputGoesToTheWindowInTheCurrentColours) {
  SetWindow(11, 4, 30, 6);
  SetTextColor(14);
  SetBackColor(1);
  WriteText(ConsoleOutput, "Kc ");
  WriteWhole(ConsoleOutput, -5);
  EndLine(ConsoleOutput);
  // A half is rounded away from zero: 2.5 without decimals becomes "3", not the even "2".
  WriteFixed(ConsoleOutput, 2.5L, 0);
  EXPECT_EQ(CellsText(TheScreen, 4, 11, 15), "Kc -5");
  EXPECT_EQ(CellsText(TheScreen, 5, 11, 11), "3");
  // The row strings count from 0, so index 10 is screen column 11, the window's first. Colours are
  // shown as hexadecimal digits, 'E' for 14.
  EXPECT_EQ(FgRow(TheScreen, 4)[10], 'E');
  EXPECT_EQ(BgRow(TheScreen, 4)[10], '1');
  // The cursor is counted within the window: row 2, column 2 is screen row 5, column 12, just
  // after the "3".
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(CursorColumn(), 2);
}

TEST_F(ConsoleStreamTest, TheConsoleStreamsWorkInOneDirectionEach) {
  EXPECT_EQ(ReadText(ConsoleOutput), "");
  EXPECT_EQ(TakeError(), 103);
  WriteText(ConsoleInput, "x");
  EXPECT_EQ(TakeError(), 103);
}

}  // namespace
