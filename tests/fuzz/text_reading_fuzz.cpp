// Any bytes as a file, walked the way the record readers walk a record: a
// value (text, whole or real number) and SkipLine, until AtEnd. The walk must
// not fault, must only refuse number words (error 106), must give texts
// without their line end (CR, or LF in a file whose first line ends with LF
// alone) or byte 26 within their maximum, and must reach the end: every
// value-and-SkipLine step that does not start at the end consumes at least
// one byte, so a file of n bytes ends within n steps.
//
// The first input byte chooses the order of the readers; the rest is the file.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/pending_error.h"
#include "records/text_stream.h"

namespace {

[[noreturn]] void Fail(const char* what, long step) {
  std::fprintf(stderr, "%s (step %ld)\n", what, step);
  std::abort();
}

// One file, reused for every input.
const std::string& FilePath() {
  static const std::string path = [] {
    char pattern[] = "/tmp/tvk_text_reading_fuzz.XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0) {
      std::perror("mkstemp");
      std::abort();
    }
    close(fd);
    return std::string(pattern);
  }();
  static const bool removedAtExit = [] { return std::atexit([] { unlink(path.c_str()); }) == 0; }();
  (void)removedAtExit;
  return path;
}

void PutFile(const uint8_t* data, size_t size) {
  int fd = open(FilePath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) std::abort();
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t order = data[0];
  PutFile(data + 1, size - 1);
  const size_t fileSize = size - 1;

  TakeError();
  TextStream s;
  s.Bind(FilePath());
  s.OpenRead();
  if (TakeError() != 0) Fail("the file did not open", -1);

  long step = 0;
  while (!AtEnd(s)) {
    if (static_cast<size_t>(step) >= fileSize) Fail("the walk does not reach the end", step);
    const int choice = (order >> (2 * (step % 4))) & 3;
    switch (choice) {
      case 0: {
        const size_t max = 1 + (order % 255);
        std::string text = ReadText(s, max);
        if (text.size() > max) Fail("a text beyond its maximum", step);
        const char end = s.Ends() == TextStream::LineEnds::LfAlone ? '\n' : '\r';
        for (char c : text)
          if (c == end || c == 26) Fail("a text holds its line end or byte 26", step);
        break;
      }
      case 1:
        (void)ReadWhole(s);
        break;
      case 2:
        if (!std::isfinite(ReadReal(s))) Fail("a real that is not finite", step);
        break;
      case 3:
        break;  // the separator line: SkipLine alone
    }
    int error = TakeError();
    if (error != 0 && error != 106) Fail("an error other than a refused number", step);
    SkipLine(s);
    if (TakeError() != 0) Fail("SkipLine failed", step);
    ++step;
  }
  // At the end every reader gives nothing, without error.
  if (!ReadText(s).empty() || ReadWhole(s) != 0 || ReadReal(s) != 0 || TakeError() != 0)
    Fail("reading at the end gave something", step);
  s.Close();
  if (TakeError() != 0) Fail("close failed", step);
  return 0;
}
