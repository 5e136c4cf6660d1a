#include "commands/record_walk.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "files/file_io.h"
#include "numbers/number_forms.h"

// --- bytes ---------------------------------------------------------------------

namespace {
constexpr size_t ChunkSize = 64 * 1024;
constexpr int Cr = 13, Lf = 10, EndOfText = 26;
}  // namespace

RecordBytes RecordBytes::FromString(std::string_view bytes) {
  auto given = std::make_shared<std::string>(bytes);
  return RecordBytes([given](std::string& buffer, int&) {
    if (given->empty()) return false;
    buffer.swap(*given);
    given->clear();
    return true;
  });
}

RecordBytes RecordBytes::FromDescriptor(int fd) {
  return RecordBytes([fd](std::string& buffer, int& error) {
    buffer.resize(ChunkSize);
    size_t n = 0;
    if (ReadSome(fd, buffer.data(), ChunkSize, n, {})) error = errno;
    if (n == 0) {
      buffer.clear();
      return false;
    }
    buffer.resize(n);
    return true;
  });
}

bool RecordBytes::Refill() {
  if (ended_) return false;
  position_ = 0;
  if (!source_(buffer_, error_) || buffer_.empty()) {
    buffer_.clear();
    ended_ = true;
    return false;
  }
  return true;
}

int RecordBytes::Take() {
  const int c = Peek();
  if (c < 0) return c;
  ++position_;
  if (c == Lf) {
    // An LF after a CR was counted with the CR's line end below.
    if (!afterCr_) {
      ++loneLf;
      if (firstLoneLfLine == 0) firstLoneLfLine = line_;
      ++line_;
    }
  } else if (c == Cr) {
    ++line_;
    if (Peek() == Lf) {
      ++crLf;
    } else {
      ++loneCr;
      if (firstLoneCrLine == 0) firstLoneCrLine = line_ - 1;
    }
  }
  afterCr_ = c == Cr;
  return c;
}

// --- the reader's steps ----------------------------------------------------------

namespace {

constexpr size_t NameLimit = 255;
constexpr size_t WholeWordLimit = 32;
constexpr size_t RealWordLimit = 64;

// The line end of a record: decided by the first line end the text reader meets.
enum class LineEnds { Undecided, CrLf, LfAlone };

// A text of the code page for a message, cut when long.
std::string Quoted(std::string_view text) {
  constexpr size_t Longest = 40;
  if (text.size() <= Longest) return std::string(1, '"').append(text).append(1, '"');
  return "\"" + std::string(text.substr(0, Longest)) + "...\"";
}

// The number reader's answer for one line.
struct NumberRead {
  bool found = false;    // a word stood before the end of the text
  std::string word;      // as many bytes as the reader takes (64)
  int line = 0;          // where the word stands (or the end was met)
  int startLine = 0;     // where the read began
};

class Walker {
 public:
  Walker(RecordBytes& bytes, RecordWalk& walk) : in_(bytes), walk_(walk) {}

  void Error(int line, std::string message) {
    walk_.findings.push_back({RecordFinding::Kind::Error, line, std::move(message)});
    walk_.readable = false;
  }
  void Warning(int line, std::string message) {
    walk_.findings.push_back({RecordFinding::Kind::Warning, line, std::move(message)});
  }

  bool AtEnd() {
    const int c = in_.Peek();
    return c < 0 || c == EndOfText;
  }

  // The text reader: up to max characters, to the line end; the rest of the
  // line stays. full gets the length of the whole line (what SkipLine drops
  // counted too), filled in by SkipLine.
  std::string ReadText(size_t max) {
    std::string text;
    while (text.size() < max) {
      const int c = in_.Peek();
      if (c < 0 || c == EndOfText) break;
      Decide(c);
      if (c == Cr || (c == Lf && ends_ == LineEnds::LfAlone)) break;
      text.push_back(static_cast<char>(c));
      in_.Take();
    }
    return text;
  }

  // Skips to the next line, giving the number of characters it passed over
  // before the line end.
  size_t SkipLine() {
    size_t passed = 0;
    for (;;) {
      const int c = in_.Peek();
      if (c < 0 || c == EndOfText) return passed;
      Decide(c);
      in_.Take();
      if (c == Cr) break;
      if (c == Lf && ends_ == LineEnds::LfAlone) return passed;
      ++passed;
    }
    if (in_.Peek() == Lf) in_.Take();
    return passed;
  }

  // The number reader: bytes 0 to 32 but 26 skipped across lines, then the
  // word of at most 64 bytes; the rest of the line skipped.
  NumberRead ReadNumber() {
    NumberRead r;
    r.startLine = in_.Line();
    for (;;) {
      const int c = in_.Peek();
      if (c < 0 || c == EndOfText) {
        r.line = in_.Line();
        return r;  // the end: 0, and no error
      }
      if (c > 32) break;
      in_.Take();
    }
    r.found = true;
    r.line = in_.Line();
    while (r.word.size() < RealWordLimit) {
      const int c = in_.Peek();
      if (c <= 32) break;
      r.word.push_back(static_cast<char>(c));
      in_.Take();
    }
    SkipLine();
    if (r.line != r.startLine)
      Warning(r.startLine, "no number on this line: the program reads the number on line " +
                               std::to_string(r.line) + " instead, and the lines after it one step later");
    return r;
  }

  // A real number as the reader stores it; nothing after an error.
  std::optional<Real6> Real(const NumberRead& r, std::string_view what) {
    if (!r.found) return Real6{};
    std::optional<long double> x = ParseRealWord(r.word);
    if (!x) {
      Error(r.line, "the " + std::string(what) + " " + Quoted(r.word) + " is not a number");
      walk_.screensError = 106;
      return std::nullopt;
    }
    std::optional<Real6> stored = TryToReal6(*x);
    if (!stored) {
      Error(r.line, "the " + std::string(what) + " " + Quoted(r.word) + " is too large to be kept");
      walk_.screensError = 205;
      return std::nullopt;
    }
    return stored;
  }

  void Run(const std::function<void(const RecordHeader&)>& header,
           const std::function<void(const RecordAuthor&)>& author) {
    if (AtEnd()) {
      walk_.endedShort = true;
      Error(1, "the record is empty");
      return Finish();
    }
    RecordHeader h;
    h.nameLine = in_.Line();
    h.name = ReadText(NameLimit);
    h.nameLength = h.name.size() + SkipLine();
    if (h.nameLength > NameLimit)
      Error(h.nameLine, "the product name has " + std::to_string(h.nameLength) +
                            " characters; a change keeps only the first 255");

    const NumberRead price = ReadNumber();
    h.priceLine = price.line;
    if (!price.found) {
      Error(price.line, "the record ends before its price");
      walk_.endedShort = true;
      return Finish();
    }
    std::optional<Real6> priceReal = Real(price, "price");
    if (!priceReal) return Finish();
    h.price = *priceReal;
    h.priceWhole = ParseWholeWord(std::string_view(price.word).substr(0, WholeWordLimit));
    if (!h.priceWhole) {
      Error(price.line, "the price " + Quoted(price.word) + " is not a whole number (a sale would stop there)");
      walk_.screensError = 106;
      return Finish();
    }

    const NumberRead sold = ReadNumber();
    h.soldLine = sold.line;
    if (!sold.found) {
      Error(sold.line, "the record ends before its pieces sold");
      walk_.endedShort = true;
      return Finish();
    }
    std::optional<Real6> soldReal = Real(sold, "number of pieces sold");
    if (!soldReal) return Finish();
    h.sold = *soldReal;
    if (header) header(h);

    bool first = true;
    do {
      const int separatorLine = in_.Line();
      const std::string separator = ReadText(NameLimit);
      SkipLine();
      RecordAuthor a;
      a.nameLine = in_.Line();
      a.name = ReadText(NameLimit);
      a.nameLength = a.name.size() + SkipLine();
      const NumberRead share = ReadNumber();
      std::optional<Real6> shareReal = Real(share, "share");
      if (!shareReal) return Finish();
      const NumberRead balance = share.found ? ReadNumber() : NumberRead{};
      std::optional<Real6> balanceReal = Real(balance, "balance");
      if (!balanceReal) return Finish();

      if (!balance.found) {
        walk_.endedShort = true;
        const bool nothing = a.name.empty() && !share.found && separator.find_first_not_of(" \t") == std::string::npos;
        if (first && nothing)
          Error(separatorLine, "the record ends before its first author");
        else if (nothing)
          Error(separatorLine, "the lines from here on would be read as one more author, with no name");
        else
          Error(a.nameLine, std::string(first ? "the first" : "the last") + " author " + Quoted(a.name) +
                                " is cut short: no " + (share.found ? "balance" : "share and no balance"));
        return Finish();
      }
      if (!separator.empty())
        Warning(separatorLine, "the line before an author is never read but holds " + Quoted(separator));
      if (a.nameLength > NameLimit)
        Error(a.nameLine, "the author's name has " + std::to_string(a.nameLength) +
                              " characters; a change keeps only the first 255");
      a.share = *shareReal;
      a.balance = *balanceReal;
      a.shareLine = share.line;
      a.balanceLine = balance.line;
      if (author) author(a);
      first = false;
    } while (!AtEnd());
    Finish();
  }

 private:
  void Decide(int c) {
    if (ends_ != LineEnds::Undecided) return;
    if (c == Cr) ends_ = LineEnds::CrLf;
    if (c == Lf) ends_ = LineEnds::LfAlone;
  }

  // What the line ends and the end of the text say, once the walk has stopped.
  void Finish() {
    walk_.readError = in_.ReadError();
    if (walk_.readError != 0) walk_.readable = false;
    walk_.lfLines = ends_ == LineEnds::LfAlone;
    if (ends_ == LineEnds::LfAlone) {
      Warning(1, "the lines end with LF alone; the program reads them, and writes CR LF when it changes the record");
    } else if (in_.loneLf > 0) {
      Error(in_.firstLoneLfLine,
            "this line ends with LF alone, unlike the first line: the program reads it and the next line as one line" +
                std::string(in_.loneLf > 1 ? " (and " + std::to_string(in_.loneLf - 1) + " more such lines)" : ""));
    }
    if (in_.Peek() == EndOfText) {
      const int line = in_.Line();
      in_.Take();
      size_t after = 0;
      while (in_.Take() >= 0) ++after;
      if (after > 0)
        Warning(line, "the " + std::to_string(after) +
                          " bytes after the end-of-text mark (Ctrl-Z) are never read, and a change drops them");
    }
    std::stable_sort(walk_.findings.begin(), walk_.findings.end(),
                     [](const RecordFinding& a, const RecordFinding& b) { return a.line < b.line; });
  }

  RecordBytes& in_;
  RecordWalk& walk_;
  LineEnds ends_ = LineEnds::Undecided;
};

}  // namespace

RecordWalk WalkRecord(RecordBytes& bytes, const std::function<void(const RecordHeader&)>& header,
                      const std::function<void(const RecordAuthor&)>& author) {
  RecordWalk walk;
  Walker(bytes, walk).Run(header, author);
  return walk;
}
