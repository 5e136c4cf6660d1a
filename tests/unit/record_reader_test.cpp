// The record reader: a whole record walked without a screen, and every
// failure given back with its error number, file and line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/pending_error.h"
#include "records/record_layout.h"
#include "support/files.h"

namespace {

struct Walk {
  std::vector<std::string> items;  // "header <name> <price> <sold>", "author <line> <name> <share> <balance>"
  RecordError error;
};

// NextAuthor returns nothing both at the end of the record and on a failure, so Error is read
// after the loop to tell the two apart. Without a header no author is asked for.
Walk WalkRecord(const std::string& path) {
  Walk walk;
  RecordReader reader(path);
  if (auto header = reader.Header()) {
    // The values are cut to whole numbers, so the records here use whole shares and balances.
    walk.items.push_back("header " + header->name + " " + std::to_string(header->price) + " " +
                         std::to_string(static_cast<long long>(header->sold.Value())));
    while (auto author = reader.NextAuthor())
      walk.items.push_back("author " + std::to_string(author->line) + " " + author->name + " " +
                           std::to_string(static_cast<long long>(author->share.Value())) + " " +
                           std::to_string(static_cast<long long>(author->balance.Value())));
  }
  walk.error = reader.Error();
  return walk;
}

TEST(RecordReader, WalksTheHeaderAndEveryAuthorWithTheirLines) {
  TemporaryWorkingDirectory work;
  // The path is relative, so the record lands in the temporary directory that is current while
  // work lives.
  WriteFileBytes("DISKY/ATLAS", CrLfLines({"Atlas", "120", "30", "", "Jan Novak", " 6.00000000000000E+0001", "1656",
                                           "", "Eva Mala", " 4.00000000000000E+0001", "0"}));
  const Walk walk = WalkRecord(RecordPath("ATLAS"));
  EXPECT_EQ(walk.items, (std::vector<std::string>{"header Atlas 120 30", "author 4 Jan Novak 60 1656",
                                                  "author 8 Eva Mala 40 0"}));
  EXPECT_FALSE(walk.error);
  EXPECT_FALSE(ErrorPending());
}

TEST(RecordReader, AFailureNamesItsErrorFileAndLine) {
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file at all
    int code, line;
    const char* item;
    size_t itemsRead;
  };
  const std::string header = CrLfLines({"Atlas", "120", "30"});
  const Case cases[] = {
      {"missing file", "", 2, 0, "open", 0},
      {"refused price", CrLfLines({"Atlas", "12x", "30"}), 106, 2, "price", 0},
      {"pieces sold too large for a Real6", CrLfLines({"Atlas", "120", "1E39"}), 205, 3, "pieces sold", 0},
      {"refused share", header + CrLfLines({"", "Jan", "sixty", "0"}), 106, 6, "share", 1},
      {"refused balance of the second author",
       header + CrLfLines({"", "Jan", "60", "0", "", "Eva", "40", "?"}), 106, 11, "balance", 2},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh directory, so that none can find the record of another.
    TemporaryWorkingDirectory work;
    if (!c.bytes.empty()) WriteFileBytes("DISKY/ATLAS", c.bytes);
    const Walk walk = WalkRecord(RecordPath("ATLAS"));
    EXPECT_EQ(walk.error.code, c.code) << c.name;
    EXPECT_EQ(walk.error.line, c.line) << c.name;
    EXPECT_EQ(walk.error.item, c.item) << c.name;
    EXPECT_EQ(walk.error.path, "DISKY/ATLAS") << c.name;
    EXPECT_EQ(walk.items.size(), c.itemsRead) << c.name;
    EXPECT_FALSE(ErrorPending()) << c.name << ": the reader takes the error it reports";
  }
}

}  // namespace

// A record of many authors, read in the buffers of a file: the blocks in
// the record's own form among others that are not (a tab before a number,
// text on the line before an author, text after a number) read to the same
// lines, figures and findings wherever a buffer ends.
TEST(RecordReader, ManyBlocksReadTheSameWhereverABufferEnds) {
  TemporaryWorkingDirectory work;
  std::string text = CrLfLines({"Atlas", "120", "30"});
  std::vector<std::string> expected{"header Atlas 120 30"};
  std::vector<int> warnings;
  for (int k = 0; k < 4000; ++k) {
    const int line = 4 + 4 * k;
    const std::string name = "Autor " + std::to_string(k) + std::string(static_cast<size_t>(k % 37), 'x');
    std::string separator, share = k % 2 ? " 2.50000000000000E+0001" : " 7.50000000000000E+0001";
    std::string balance = std::to_string(k) + (k % 13 == 8 ? " kc" : "");
    if (k % 7 == 3) share = "\t" + share;
    if (k % 11 == 5) separator = "x";
    if (k % 11 == 5) warnings.push_back(line);
    if (k % 13 == 8) warnings.push_back(line + 3);
    text += CrLfLines({separator, name, share, balance});
    expected.push_back("author " + std::to_string(line) + " " + name + " " + (k % 2 ? "25 " : "75 ") + std::to_string(k));
  }
  WriteFileBytes("DISKY/ATLAS", text);
  const Walk walk = WalkRecord(RecordPath("ATLAS"));
  EXPECT_EQ(walk.items, expected);
  EXPECT_FALSE(walk.error);
  RecordReader reader(RecordPath("ATLAS"));
  std::vector<int> lines;
  if (reader.Header()) {
    int last = 0;
    while (auto author = reader.NextAuthor()) {
      EXPECT_EQ(author->balanceLine, author->line + 3);
      last = author->balanceLine;
    }
    EXPECT_EQ(last, 3 + 4 * 4000);
  }
  for (const RecordFinding& f : reader.Findings()) {
    EXPECT_EQ(f.kind, RecordFinding::Kind::Warning) << f.message;
    lines.push_back(f.line);
  }
  EXPECT_EQ(lines, warnings);
  EXPECT_TRUE(reader.Readable());
}

// Whatever the bytes, a record read from its file (whose blocks mostly lie
// whole in the buffer, each read by one scan) reads as it does a byte at a
// time (every block read line by line): the same figures, lines, findings
// and failure.
TEST(RecordReader, ReadInBuffersAsByteByByte) {
  auto everything = [](RecordReader& reader) {
    std::string text;
    if (auto h = reader.Header()) {
      text += "header " + h->name + " " + std::to_string(h->price) + "\n";
      AuthorBlock a;
      while (reader.NextAuthor(a))
        text += "author " + a.name + " " + std::to_string(a.nameLength) + " " + ExponentForm(a.share) + " " +
                ExponentForm(a.balance) + " " + std::to_string(a.line) + " " + std::to_string(a.nameLine) + " " +
                std::to_string(a.shareLine) + " " + std::to_string(a.balanceLine) + "\n";
    }
    for (const RecordFinding& f : reader.Findings())
      text += (f.kind == RecordFinding::Kind::Error ? "error " : "warning ") + std::to_string(f.line) + " " +
              f.message + "\n";
    const Failure& e = reader.Error();
    text += "failure " + std::to_string(e.code) + " " + std::to_string(e.line) + " " + e.item + " " +
            std::to_string(reader.Readable()) + std::to_string(reader.EndedShort()) +
            std::to_string(reader.LfLines()) + "\n";
    return text;
  };
  // Lines of blocks, some in the record's form and some not in one way.
  const std::vector<std::string> separators = {"", "", "", " ", "x"};
  const std::vector<std::string> names = {"Jan Novak", "", std::string(255, 'n'), std::string(256, 'n'),
                                          "Eva\nMala", "Eva\x1a", "Petr \xc3\xa1", "Ota\r"};
  const std::vector<std::string> numbers = {" 2.50000000000000E+0001", "25", "\t25", "  7.5", "1e39", "12x",
                                            "7 kc", std::string(65, '1'), std::string(64, '1'), "-0", ""};
  uint32_t seed = 7;
  auto pick = [&](size_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  TemporaryWorkingDirectory work;
  for (int record = 0; record < 300; ++record) {
    std::string text = "Atlas\r\n120\r\n30\r\n";
    const size_t blocks = 1 + pick(2000);
    for (size_t b = 0; b < blocks; ++b) {
      const bool plain = pick(8) != 0;
      auto number = [&] { return plain ? numbers[pick(2)] : numbers[pick(numbers.size())]; };
      const std::string lines[4] = {plain ? "" : separators[pick(separators.size())],
                                    plain ? "Autor " + std::to_string(b) : names[pick(names.size())], number(),
                                    number()};
      for (const std::string& line : lines) text += line + (plain || pick(30) ? "\r\n" : pick(2) ? "\n" : "\r");
    }
    if (pick(4) == 0) text.resize(pick(text.size()));
    WriteFileBytes("DISKY/R", text);
    RecordReader fromFile(RecordPath("R"));
    size_t at = 0;
    RecordReader byteByByte(
        [&](std::string& bytes) {
          if (at == text.size()) return false;
          bytes.assign(1, text[at++]);
          return true;
        },
        "DISKY/R");
    ASSERT_EQ(everything(fromFile), everything(byteByByte)) << "record " << record;
  }
}
