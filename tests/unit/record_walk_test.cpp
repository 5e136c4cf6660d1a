// The walk through a record that check and export share: the values it reads,
// the lines it names, and that it reads exactly what the screens' reader reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/record_walk.h"
#include "base/pending_error.h"
#include "numbers/number_forms.h"
#include "numbers/real6.h"
#include "records/text_stream.h"
#include "support/files.h"

namespace {

// The stored value of x (x within the range of the 6-byte real).
Real6 Kept(long double x) { return TryToReal6(x).value(); }

// What a walk read and found, as text to compare.
struct Walked {
  RecordWalk walk;
  std::vector<std::string> values;    // "name", "price", "sold", then per author "name|share|balance"
  std::vector<std::string> findings;  // "LINE error: message"
};

std::string Number(const Real6& x) { return ExponentForm(x.Value()); }

Walked Walk(std::string_view bytes) {
  Walked w;
  RecordBytes in = RecordBytes::FromString(bytes);
  w.walk = WalkRecord(
      in,
      [&](const RecordHeader& h) {
        w.values.push_back(h.name);
        w.values.push_back(Number(h.price));
        w.values.push_back(Number(h.sold));
      },
      [&](const RecordAuthor& a) { w.values.push_back(a.name + "|" + Number(a.share) + "|" + Number(a.balance)); });
  for (const RecordFinding& f : w.walk.findings)
    w.findings.push_back(std::to_string(f.line) + (f.kind == RecordFinding::Kind::Error ? " error: " : " warning: ") +
                         f.message);
  return w;
}

const std::string Atlas =
    "Atlas\r\n150\r\n0\r\n\r\nAutor Jedna\r\n 2.50000000000000E+0001\r\n0\r\n"
    "\r\nAutor Dva\r\n 3.33329999999842E+0001\r\n0\r\n";

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

TEST(RecordWalk, AStandardRecordHasNothingToSay) {
  Walked w = Walk(Atlas);
  EXPECT_TRUE(w.walk.readable);
  EXPECT_EQ(w.findings, std::vector<std::string>{});
  EXPECT_EQ(w.values, (std::vector<std::string>{"Atlas", Number(Kept(150)), Number(Kept(0)),
                                                "Autor Jedna|" + Number(Kept(25)) + "|" + Number(Kept(0)),
                                                "Autor Dva|" + Number(Kept(33.333L)) + "|" + Number(Kept(0))}));
  // The layouts the reader tolerates read the same values without a word:
  // CR alone, no line end after the last line, Ctrl-Z after it.
  for (const std::string& same : {Replaced(Atlas, "\r\n", "\r"), Atlas.substr(0, Atlas.size() - 2), Atlas + "\x1A"}) {
    Walked v = Walk(same);
    EXPECT_TRUE(v.walk.readable);
    EXPECT_EQ(v.findings, std::vector<std::string>{});
    EXPECT_EQ(v.values, w.values);
  }
}

TEST(RecordWalk, LfLineEndsAreReadAsLinesWithAWarning) {
  for (const std::string& lf : {Replaced(Atlas, "\r\n", "\n"),
                                // a CR just before an LF is part of the line end, after the first line too
                                Replaced(Replaced(Atlas, "\r\n", "\n"), "Autor Dva\n", "Autor Dva\r\n")}) {
    Walked w = Walk(lf);
    EXPECT_TRUE(w.walk.readable);
    EXPECT_TRUE(w.walk.lfLines);
    EXPECT_EQ(w.values, Walk(Atlas).values);
    EXPECT_EQ(w.findings, std::vector<std::string>{
                              "1 warning: the lines end with LF alone; the program reads them, and writes CR LF when it "
                              "changes the record"});
  }
}

TEST(RecordWalk, EachProblemAtItsLine) {
  const std::string cut = Atlas.substr(0, Atlas.find("0\r\n", Atlas.find("3.333")));  // no last balance
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> findings;
  } cases[] = {
      {"a refused number", Replaced(Atlas, "150\r\n0\r\n", "150\r\n12x\r\n"),
       {"3 error: the number of pieces sold \"12x\" is not a number"}},
      {"a price the sale refuses", Replaced(Atlas, "150", "150.5"),
       {"2 error: the price \"150.5\" is not a whole number (a sale would stop there)"}},
      {"a number too large", Replaced(Atlas, " 2.50000000000000E+0001", "1e39"),
       {"6 error: the share \"1e39\" is too large to be kept"}},
      {"LF alone after a CR LF line", Replaced(Atlas, "Autor Dva\r\n", "Autor Dva\n"),
       {"9 error: the last author \"Autor Dva\n 3.33329999999842E+0001\" is cut short: no balance",
        "9 error: this line ends with LF alone, unlike the first line: the program reads it and the next line as "
        "one line"}},
      {"a CR alone among LF lines ends a line, as an editor shows it",
       Replaced(Replaced(Atlas, "\r\n", "\n"), "Autor Dva", "Autor\rDva"),
       {"1 warning: the lines end with LF alone; the program reads them, and writes CR LF when it changes the record",
        "10 error: the share \"Dva\" is not a number"}},
      {"no author", "Atlas\r\n150\r\n0\r\n", {"4 error: the record ends before its first author"}},
      {"no pieces sold", "Atlas\r\n150\r\n", {"3 error: the record ends before its pieces sold"}},
      {"empty", "", {"1 error: the record is empty"}},
      {"the last author cut short", cut, {"9 error: the last author \"Autor Dva\" is cut short: no balance"}},
      {"a blank line after the last author", Atlas + "\r\n",
       {"12 error: the lines from here on would be read as one more author, with no name"}},
      {"a name longer than a change keeps", Replaced(Atlas, "Atlas", std::string(300, 'x')),
       {"1 error: the product name has 300 characters; a change keeps only the first 255"}},
      {"an empty line in front of a number", Replaced(Atlas, "Atlas\r\n", "Atlas\r\n\r\n"),
       {"2 warning: no number on this line: the program reads the number on line 3 instead, and the lines after it "
        "one step later"}},
      {"a separator line with text", Replaced(Atlas, "0\r\n\r\nAutor Dva", "0\r\n--\r\nAutor Dva"),
       {"8 warning: the line before an author is never read but holds \"--\""}},
      {"bytes after Ctrl-Z", Atlas + "\x1A" + "junk\r\n",
       {"12 warning: the 6 bytes after the end-of-text mark (Ctrl-Z) are never read, and a change drops them"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.bytes).findings, c.findings) << c.what;
}

// --- the same reading as the screens -------------------------------------------------

// The screens' reader on the same bytes, with the text streams: the record
// view's reading (the price as a real), and whether a sale's reading of the
// price (as a whole number) stops. Complete steps only, as the walk gives them.
struct ScreensRead {
  std::vector<std::string> values;
  int error = 0;  // the runtime error the reading stopped with
  bool saleRefusesPrice = false;
};

ScreensRead ReadAsTheScreens(const std::string& path) {
  ScreensRead r;
  TextStream s;
  s.Bind(path);
  auto number = [&](std::string& into) {
    long double x = ReadReal(s);
    SkipLine(s);
    if (int e = TakeError()) return r.error = e, false;
    std::optional<Real6> stored = TryToReal6(x);
    if (!stored) return r.error = 205, false;
    into = Number(*stored);
    return true;
  };
  // The sale: line 1, then the price as a whole number.
  s.OpenRead();
  SkipLine(s);
  (void)ReadWhole(s);
  r.saleRefusesPrice = TakeError() == 106;
  // The view.
  s.OpenRead();
  std::string name = ReadText(s, 255), price, sold;
  SkipLine(s);
  if (!number(price) || !number(sold)) return r;
  r.values = {name, price, sold};
  for (int guard = 0; guard < 100000; ++guard) {
    SkipLine(s);
    std::string author = ReadText(s, 255), share, balance;
    SkipLine(s);
    if (!number(share) || !number(balance)) return r;
    r.values.push_back(author + "|" + share + "|" + balance);
    if (AtEnd(s)) break;
  }
  TakeError();
  return r;
}

TEST(RecordWalk, ReadsWhatTheScreensRead) {
  TemporaryWorkingDirectory work(false);
  const std::vector<std::string> seeds = {
      Atlas, Replaced(Atlas, "\r\n", "\r"),
      "Hra\r\n250\r\n120\r\n\r\nJan Novak\r\n 6.00000000000000E+0001\r\n 1.65600000000000E+0004\r\n\r\nEva\r\n 2.5\r\n7.25"};
  const std::string alphabet = std::string("\r\r\r\n\n  \x1A\t0159.-+Ee$xA") + '\0' + "\xFF";
  uint64_t seed = 12345;
  auto next = [&] {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return seed;
  };
  int compared = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = seeds[next() % seeds.size()];
    for (int edits = static_cast<int>(next() % 4); edits >= 0; --edits) {
      const size_t at = bytes.empty() ? 0 : next() % bytes.size();
      const char c = alphabet[next() % alphabet.size()];
      switch (next() % 3) {
        case 0: bytes.insert(at, 1, c); break;
        case 1: if (!bytes.empty()) bytes.erase(at, 1); break;
        default: if (!bytes.empty()) bytes[at] = c; break;
      }
    }
    // Line ends of LF alone in the first line are read another way by the
    // screens today; only the rest is compared here.
    const size_t firstEnd = bytes.find_first_of("\r\n");
    if (firstEnd != std::string::npos && bytes[firstEnd] == '\n') continue;
    WriteFileBytes("record", bytes);
    const ScreensRead screens = ReadAsTheScreens("record");
    const Walked w = Walk(bytes);
    SCOPED_TRACE(testing::PrintToString(bytes));
    if (screens.saleRefusesPrice) {  // a sale stops there (the view may stop there too)
      EXPECT_NE(w.walk.screensError, 0);
      continue;
    }
    EXPECT_EQ(w.walk.screensError, screens.error);
    // The walk gives no author block that the text ends inside; the screens
    // read it with empty and zero values.
    if (w.walk.endedShort) {
      ASSERT_LE(w.values.size(), screens.values.size());
      EXPECT_EQ(w.values, std::vector<std::string>(screens.values.begin(), screens.values.begin() + w.values.size()));
    } else {
      EXPECT_EQ(w.values, screens.values);
    }
    ++compared;
  }
  EXPECT_GT(compared, 1000);
}

}  // namespace
