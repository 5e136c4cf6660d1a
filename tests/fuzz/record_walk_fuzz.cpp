// Any bytes as a record file, walked as every reader walks a record (the
// header's three lines, then blocks until NoMoreBlocks) and written anew in the
// record's standard forms, as a rewrite writes it. Properties:
//   - the walk ends, either complete or through ErrorStop with 106 (a number
//     word refused) or 205 (a number too large for the 6-byte real);
//   - a record the walk completed reads back from what was written with the
//     same names, price and six bytes of every share and balance;
//   - after one rewrite the record is a fixed point: rewriting it again gives
//     the very same bytes. (The first rewrite may still change the form of the
//     pieces sold, e.g. "-0" for -0.4 becomes "0" once read back.)
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/pending_error.h"
#include "shell/record_lines.h"
#include "shell/runtime_error.h"
#include "console/ending.h"
#include "records/record_layout.h"
#include "records/text_stream.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

std::string TempPath(const char* tag) {
  char pattern[64];
  std::snprintf(pattern, sizeof pattern, "/tmp/tvk_record_walk_%s.XXXXXX", tag);
  int fd = mkstemp(pattern);
  if (fd < 0) Fail("mkstemp");
  close(fd);
  return pattern;
}

const std::string& InputPath() {
  static const std::string path = TempPath("in");
  return path;
}
const std::string& FirstPath() {
  static const std::string path = TempPath("first");
  return path;
}
const std::string& SecondPath() {
  static const std::string path = TempPath("second");
  return path;
}
const std::string& ThirdPath() {
  static const std::string path = TempPath("third");
  return path;
}

void WriteWhole(const std::string& path, const uint8_t* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) Fail("open for writing");
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) Fail("write");
    done += static_cast<size_t>(n);
  }
  close(fd);
}

std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) Fail("open for reading");
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

// What a walk read: every name and every number's six bytes, in order.
struct Walked {
  std::vector<std::string> names;
  std::vector<Real6> numbers;
  int32_t price = 0;
};

// Reads the record at `from` and writes it anew at `to`, as a rewrite does.
Walked Walk(const std::string& from, const std::string& to) {
  Walked walked;
  TextStream in, out;
  in.Bind(from);
  in.OpenRead();
  CheckError();
  out.Bind(to);
  out.Create();
  CheckError();

  walked.names.push_back(ReadNameLine(in));
  WriteNameLine(out, walked.names.back());
  walked.price = ReadWholeLine(in);
  WriteIntegerLine(out, walked.price);
  walked.numbers.push_back(ReadRealLine(in));
  WriteFixedLine(out, walked.numbers.back().Value(), 0);
  int blocks = 0;
  do {
    if (++blocks > 100000) Fail("the walk does not end");
    SkipSeparatorLine(in);
    WriteSeparatorLine(out);
    walked.names.push_back(ReadNameLine(in));
    WriteNameLine(out, walked.names.back());
    walked.numbers.push_back(ReadRealLine(in));
    WriteExponentLine(out, walked.numbers.back().Value());
    walked.numbers.push_back(ReadRealLine(in));
    WriteExponentLine(out, walked.numbers.back().Value());
  } while (!NoMoreBlocks(in));
  in.Close();
  out.Close();
  CheckError();
  return walked;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteWhole(InputPath(), data, size);
  TakeError();
  Walked first;
  try {
    first = Walk(InputPath(), FirstPath());
  } catch (const ProgramExit& end) {
    if (end.code != 106 && end.code != 205) Fail("the walk ended with an error other than 106 or 205");
    TakeError();
    return 0;
  }
  // Pieces sold are written in fixed form, which keeps only whole numbers
  // exactly: they are left out of the comparison of the values.
  Walked second;
  try {
    second = Walk(FirstPath(), SecondPath());
    (void)Walk(SecondPath(), ThirdPath());
  } catch (const ProgramExit&) {
    Fail("a record the program wrote could not be read back");
  }
  if (second.names != first.names) Fail("the names read back differently");
  if (second.price != first.price) Fail("the price read back differently");
  if (second.numbers.size() != first.numbers.size()) Fail("the record read back with other blocks");
  for (size_t i = 1; i < first.numbers.size(); ++i)
    if (!(second.numbers[i] == first.numbers[i])) Fail("a share or balance read back with other bytes");
  if (ReadWholeFile(ThirdPath()) != ReadWholeFile(SecondPath())) Fail("rewriting a rewritten record changed it");
  return 0;
}
