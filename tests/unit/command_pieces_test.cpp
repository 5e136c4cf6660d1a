// The pieces every command is made of: text conversion, CSV, tables, the
// command line, dates, and the numbers written for people and machines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/amounts.h"
#include "commands/arguments.h"
#include "commands/output.h"
#include "numbers/number_forms.h"
#include "numbers/real6.h"

namespace {

// The stored value of x (x within the range of the 6-byte real).
Real6 Kept(long double x) { return TryToReal6(x).value(); }

// --- text ----------------------------------------------------------------------

TEST(CommandText, EveryByteBecomesItsGlyphAndNoControlCharacter) {
  for (int b = 0; b < 256; ++b) {
    // The string is built with an explicit length of 1, so that byte 0 is converted too and not
    // taken for the end of an empty text.
    const std::string u = Utf8FromCp437(std::string(1, static_cast<char>(b)));
    ASSERT_FALSE(u.empty());
    for (char c : u) {
      // char may be signed, and the bytes of a multibyte character would then be negative and fail
      // the comparison with 0x20.
      const auto x = static_cast<uint8_t>(c);
      EXPECT_TRUE(x >= 0x20 && x != 0x7F) << "byte " << b;
    }
  }
  // The length 6 is needed because the text begins with a zero byte, which is shown as a blank.
  EXPECT_EQ(Utf8FromCp437(std::string("\x00\x01\x0A\x0D\x1B\x7F", 6)), " ☺◙♪←⌂");
  EXPECT_EQ(Utf8FromCp437("Dvo\x82\x9Ak \xC9\xCD\xBB"), "DvoéÜk ╔═╗");
}

TEST(CommandText, TypedTextTakesTheCodePageOrTheBaseLetter) {
  struct Case {
    const char* typed;
    const char* page;
  } cases[] = {
      {"Atlas 2", "Atlas 2"},
      {"Antonín Dvořák", "Anton\xA1n Dvor\xA0k"},  // í and á are in the code page, ř is not
      {"Čeština", "Cestina"},
      {"Ůžasný Ťuk", "Uzasny Tuk"},
      {"C\xCC\x8C", "C"},    // C and a combining caron typed apart
      {"a\tb\x7F", "ab"},    // control characters are dropped
      {"x\xFFy", "x?y"},     // not UTF-8
      {"5 €", "5 ?"},        // no such letter
      {"ÆØß", "\x92O\xE1"},  // Æ and ß are in the code page, Ø is not
  };
  // The cases fix an order of attempts: the code page's own letter, then the base letter without
  // its accent, then a question mark. Control characters and lone combining marks vanish without a
  // mark.
  for (const Case& c : cases) EXPECT_EQ(Cp437FromTyped(c.typed), c.page) << c.typed;
}

TEST(CommandText, FileNamesStayUnlessTheyHoldWhatATerminalWouldActOn) {
  EXPECT_EQ(ShownFileName("ATLAS.2"), "ATLAS.2");
  EXPECT_EQ(ShownFileName("café"), "café");            // UTF-8 as a Linux user named it
  // A lone 0x82 is not valid UTF-8, so the name is read as code page 437 instead; the name above
  // is valid and stays as it is.
  EXPECT_EQ(ShownFileName("caf\x82"), "café");         // the code page's é, as F2 would name it
  EXPECT_EQ(ShownFileName("a\nb\x1B[31m"), "a◙b←[31m");  // no line end, no escape sequence
  // Ten characters but 18 bytes: é and Ü take two each, the three box characters three each.
  EXPECT_EQ(TextColumns("DvoéÜk ╔═╗"), 10u);
}

// --- CSV and tables --------------------------------------------------------------

TEST(CommandCsv, QuotesOnlyWhatNeedsIt) {
  CsvRow row;
  // The empty field at the end writes nothing but still gets its comma, so the row keeps its five
  // columns.
  row.Field("plain").Field("a,b").Field("say \"hi\"").Field("two\r\nlines").Field("");
  EXPECT_EQ(row.Take(), "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",\r\n");
  EXPECT_EQ(row.Field("x").Take(), "x\r\n");  // a taken row starts anew
}

// Dvořák is 6 characters in 8 bytes, so the first column is 6 wide and two blanks part it from the
// next. The empty note in the first row must leave no blanks at the end of the line.
TEST(CommandTable, ColumnsAlignByCharactersNotBytes) {
  Table t({{"name"}, {"amount", Table::Align::Right}, {"note"}});
  t.Row({"Dvořák", "5.00", ""});
  t.Row({"Jo", "1250.50", "paid"});
  Output out;
  t.WriteTo(out);
  EXPECT_EQ(out.Text(),
            "name     amount  note\n"
            "Dvořák     5.00\n"
            "Jo      1250.50  paid\n");
}

// --- the command line --------------------------------------------------------------

TEST(CommandArguments, OptionsOperandsAndTheirErrors) {
  // The true marks an option that takes a value; csv is a bare flag.
  const std::vector<OptionRule> rules = {{"csv"}, {"from", true}};
  // After the bare "--" words are operands even when they begin with dashes, so "--odd" is not an
  // unknown option.
  ParsedArguments a = ParseArguments({"ATLAS", "--csv", "--from", "2026-01-01", "--", "--odd"}, rules);
  EXPECT_TRUE(a.Has("csv"));
  EXPECT_EQ(a.Value("from"), "2026-01-01");
  EXPECT_EQ(a.operands, (std::vector<std::string>{"ATLAS", "--odd"}));
  EXPECT_FALSE(a.help);
  EXPECT_EQ(ParseArguments({"--from=2026-02-03"}, rules).Value("from"), "2026-02-03");
  EXPECT_TRUE(ParseArguments({"-h"}, rules).help);

  struct Bad {
    std::vector<std::string> words;
    const char* message;
  } bad[] = {
      {{"--ledger"}, "unknown option '--ledger'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--from"}, "option '--from' needs a value"},
      {{"--csv=yes"}, "option '--csv' takes no value"},
  };
  for (const Bad& b : bad) EXPECT_EQ(ParseArguments(b.words, rules).fault.message, b.message);
}

TEST(CommandArguments, ARecordIsANameInTheRecordsDirectory) {
  // RecordArgument returns a failure that tests true and gives the name through its second
  // argument; the lambda folds both into one string to compare.
  auto named = [](std::string_view word) {
    std::string name;
    return RecordArgument(word, name) ? std::string("(fault)") : name;
  };
  EXPECT_EQ(named("ATLAS"), "ATLAS");
  EXPECT_EQ(named("DISKY/ATLAS"), "ATLAS");
  EXPECT_EQ(named("a b.txt"), "a b.txt");
  // One exact "DISKY/" may stand in front and no other slash may follow, so a word cannot lead out
  // of the directory. The prefix is matched by case: "disky/ATLAS" is refused.
  for (const char* word : {"", "DISKY/", "./ATLAS", "../DISKY/ATLAS", "/etc/passwd", "DISKY/a/b", "..", "disky/ATLAS"})
    EXPECT_EQ(named(word), "(fault)") << word;
}

TEST(CommandDates, OnlyDaysTheCalendarHas) {
  EXPECT_EQ(ParseDate("2024-02-29"), (CivilDate{2024, 2, 29}));
  // 2000 is a leap year because 400 divides it; 1900 in the next list is not, as 100 divides it
  // and 400 does not.
  EXPECT_EQ(ParseDate("2000-02-29"), (CivilDate{2000, 2, 29}));
  for (const char* text : {"2023-02-29", "1900-02-29", "2026-13-01", "2026-04-31", "2026-1-05", "26-01-05",
                           "2026-01-05T", "2026/01/05", "0000-01-01", "2026-00-10"})
    EXPECT_FALSE(ParseDate(text)) << text;
}

TEST(CommandDates, DaysAndBackAgreeWithTheCalendar) {
  EXPECT_EQ(DaysFromCivil({1970, 1, 1}), 0);
  // 30 years of 365 days and 7 leap days are 10957, and January and February 2000 add 31 + 29:
  // 11017.
  EXPECT_EQ(DaysFromCivil({2000, 3, 1}), 11017);
  EXPECT_EQ(DaysFromCivil({1969, 12, 31}), -1);
  // Every day from 1600 to 2400 follows the one before it.
  CivilDate previous = CivilFromDays(DaysFromCivil({1600, 1, 1}) - 1);
  // The range crosses 1700, 1800, 1900, 2100, 2200 and 2300, which have no leap day, and 1600,
  // 2000 and 2400, which do. Assertions stop at the first bad day instead of reporting each of the
  // days after it.
  for (int64_t d = DaysFromCivil({1600, 1, 1}); d <= DaysFromCivil({2400, 12, 31}); ++d) {
    const CivilDate date = CivilFromDays(d);
    ASSERT_TRUE(previous < date);
    ASSERT_EQ(DaysFromCivil(date), d);
    // ParseDate wants two digits for month and day in this form, hence the zeros put in front.
    ASSERT_TRUE(ParseDate(std::to_string(date.year) + (date.month < 10 ? "-0" : "-") + std::to_string(date.month) +
                          (date.day < 10 ? "-0" : "-") + std::to_string(date.day)));
    previous = date;
  }
}

TEST(CommandDates, ToIncludesItsDay) {
  auto range = [](const ParsedArguments& args) {
    DateRange r;
    EXPECT_FALSE(DateRangeArgument(args, r));
    return r;
  };
  auto fault = [](const ParsedArguments& args) {
    DateRange r;
    return static_cast<bool>(DateRangeArgument(args, r));
  };
  ParsedArguments a = ParseArguments({"--from", "2026-03-01", "--to", "2026-03-31"}, {{"from", true}, {"to", true}});
  DateRange r = range(a);
  EXPECT_TRUE(r.Contains({2026, 3, 31}));
  EXPECT_TRUE(r.Contains({2026, 3, 1}));
  EXPECT_FALSE(r.Contains({2026, 4, 1}));
  EXPECT_FALSE(r.Contains({2026, 2, 28}));
  EXPECT_TRUE(fault(ParseArguments({"--to", "2026-3-1"}, {{"to", true}})));
  // A range that ends before it starts is a fault, not an empty range.
  EXPECT_TRUE(fault(ParseArguments({"--from", "2026-03-02", "--to", "2026-03-01"}, {{"from", true}, {"to", true}})));
}

// --- numbers -----------------------------------------------------------------------

Real6 Stored(const char* typed) { return Kept(*ParseRealWord(typed)); }

TEST(CommandNumbers, SharesComeBackAsTyped) {
  EXPECT_EQ(ShortestDecimal(Stored("25")), "25");
  EXPECT_EQ(ShortestDecimal(Stored("33.333")), "33.333");  // stored as 33.33299999998416...
  EXPECT_EQ(ShortestDecimal(Stored("-5")), "-5");
  EXPECT_EQ(ShortestDecimal(Stored("0")), "0");
  EXPECT_EQ(ShortestDecimal(Stored("0.0001")), "0.0001");
  EXPECT_EQ(ShortestDecimal(Stored("1e6")), "1000000");
  EXPECT_EQ(ShortestDecimal(Stored("12.50")), "12.5");
  // Every share typed with up to three decimals comes back exactly as typed.
  for (int i = -2000; i <= 60000; ++i) {
    // Trailing zeros go first and then a bare point: 12.500 becomes 12.5, and 60.000 becomes 60.
    // and then 60. The loop stops at the point, so the zero of 60 itself is kept.
    std::string typed = FixedForm(i / 1000.0L, 3);
    while (typed.back() == '0') typed.pop_back();
    if (typed.back() == '.') typed.pop_back();
    if (typed == "-0") typed = "0";
    ASSERT_EQ(ShortestDecimal(Stored(typed.c_str())), typed);
  }
}

TEST(CommandNumbers, AnyStoredValueReadsBack) {
  // The seed is fixed, so each run tests the same values and a failure can be repeated.
  uint64_t seed = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 40000; ++i) {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    Real6 x;
    for (size_t b = 0; b < 6; ++b) x.bytes[b] = static_cast<uint8_t>(seed >> (8 * b));
    // The first byte is the exponent, and 0 there means the value zero whatever the other five
    // bytes hold. Such patterns cannot be expected to read back byte for byte.
    if (x.bytes[0] == 0) continue;
    const std::string text = ShortestDecimal(x);
    std::optional<long double> back = ParseRealWord(text);
    ASSERT_TRUE(back) << text;
    ASSERT_EQ(Kept(*back), x) << text;
    // And nothing shorter does: the two decimals of one digit less that
    // bracket the exact value both read back as another value.
    std::string digits;
    for (char c : text)
      if (c >= '0' && c <= '9') digits += c;
    // Zeros at either end just place the decimal point; k is to count the significant digits.
    digits.erase(0, digits.find_first_not_of('0'));
    digits.erase(digits.find_last_not_of('0') + 1);
    const size_t k = digits.size();
    if (k < 2) continue;
    char exact[80];
    std::snprintf(exact, sizeof exact, "%.40Le", fabsl(x.Value()));  // exact digits of the stored value
    std::string all;
    const char* p = exact;
    for (; *p != 'e'; ++p)
      if (*p != '.') all += *p;
    const int exponent = std::atoi(p + 1);
    // Cutting the exact digits after k - 1 gives the neighbour nearer to zero; raising its last
    // digit by one gives the other. Any other number of so few digits lies further away, so if
    // neither of these reads back as x, none does.
    std::string lower = all.substr(0, k - 1), upper = lower;
    size_t last = upper.size();
    while (last > 0 && upper[last - 1] == '9') upper[--last] = '0';
    int upperExponent = exponent;
    // The digits were all nines: 99 has become 00, so a 1 goes in front and the exponent rises by
    // one.
    if (last == 0) {
      upper.insert(upper.begin(), '1');
      ++upperExponent;
    } else {
      // The digit left of the nines takes the carry: 129 has become 120 and now becomes 130.
      ++upper[last - 1];
    }
    const std::string sign = x.Value() < 0 ? "-" : "";
    for (auto [d, e] : {std::pair{lower, exponent}, std::pair{upper, upperExponent}}) {
      const std::string shorter = sign + d.substr(0, 1) + "." + d.substr(1) + "E" + std::to_string(e);
      std::optional<long double> v = ParseRealWord(shorter);
      ASSERT_TRUE(v) << shorter;
      std::optional<Real6> stored = TryToReal6(*v);
      // The upper neighbour may lie beyond the range of the 6-byte real. It then has no stored
      // form and cannot be x.
      EXPECT_FALSE(stored && *stored == x) << text << " but also " << shorter;
    }
  }
}

TEST(CommandNumbers, CrownsRoundHalfAwayFromZeroFromTheExactValue) {
  struct Case {
    const char* typed;
    const char* crowns;
  } cases[] = {
      {"65", "65.00"},
      {"86.6657999999588", "86.67"},  // 2 x 130 x 33.333 / 100, as a sale stores it
      {"0.125", "0.13"},              // a tie, exact in the record: away from zero
      {"-0.125", "-0.13"},
      {"2.675", "2.67"},    // stored as 2.67499999999927...
      {"0.005", "0.01"},    // stored as 0.00500000000000256...
      {"-0.004", "0.00"},   // no negative zero
      {"1e20", "99999999999948619776.00"},
      {"0", "0.00"},
  };
  // The value 1e20 is 10^22 in hundredths, more than a 64-bit integer can count, and still has to
  // print in full.
  for (const Case& c : cases) EXPECT_EQ(CrownsText(Stored(c.typed)), c.crowns) << c.typed;
}

}  // namespace

TEST(CommandDates, TheFormTheProgramPrintsIsADateToo) {
  struct Case {
    const char* text;
    std::optional<CivilDate> date;
  };
  // The day comes first and the month second, in one or two digits each, and the year needs
  // exactly four. So 2.13.2027 fails for its month and 2.1.27 for its year.
  const Case cases[] = {
      {"2.1.2027", CivilDate{2027, 1, 2}},   {"02.01.2027", CivilDate{2027, 1, 2}},
      {"31.12.2026", CivilDate{2026, 12, 31}}, {"29.2.2024", CivilDate{2024, 2, 29}},
      {"29.2.2023", std::nullopt},           {"2.1.27", std::nullopt},
      {"2.13.2027", std::nullopt},           {"123.1.2027", std::nullopt},
      {".1.2027", std::nullopt},             {"2..2027", std::nullopt},
      {"2.1.2027.", std::nullopt},           {"2.1.20271", std::nullopt},
      {"2,1.2027", std::nullopt},            {"0.1.2027", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDate(c.text), c.date) << c.text;
  const ParsedArguments a = ParseArguments({"--from", "2.1.2027", "--to", "2027-01-02"}, {{"from", true}, {"to", true}});
  DateRange range;
  ASSERT_FALSE(DateRangeArgument(a, range));
  // Both ends name the same day in different forms; a range of a single day is allowed.
  EXPECT_EQ(range.from, range.to);
}

TEST(CommandColour, OnlyOnATerminalAndNeverWithNoColour) {
  // A pseudo-terminal gives the test a real terminal even when its own output is redirected.
  // O_NOCTTY keeps it from becoming the controlling terminal of the test.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  // The other end can be opened only after grantpt and unlockpt.
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  const char* term = std::getenv("TERM");
  const char* noColour = std::getenv("NO_COLOR");
  // The values are copied before the first setenv, which may invalidate what getenv returned.
  // Afterwards the two pointers serve only to tell whether a variable was set.
  const std::string termBefore = term ? term : "", noColourBefore = noColour ? noColour : "";
  setenv("TERM", "xterm", 1);
  struct Case {
    const char* noColour;  // nullptr: unset
    bool colour;
  };
  // An empty NO_COLOR counts as not set, while "0" switches colour off like any other text.
  for (const Case c : {Case{nullptr, true}, Case{"", true}, Case{"1", false}, Case{"0", false}}) {
    if (c.noColour == nullptr)
      unsetenv("NO_COLOR");
    else
      setenv("NO_COLOR", c.noColour, 1);
    EXPECT_EQ(ColourWanted(terminal), c.colour) << (c.noColour ? c.noColour : "(unset)");
  }
  // NO_COLOR is cleared first, so the refusal that follows can come only from TERM.
  unsetenv("NO_COLOR");
  setenv("TERM", "dumb", 1);
  EXPECT_FALSE(ColourWanted(terminal));
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // TERM is usable again, which leaves the pipe as the one reason to refuse colour.
  setenv("TERM", "xterm", 1);
  EXPECT_FALSE(ColourWanted(pipeFds[1])) << "not a terminal";
  close(pipeFds[0]);
  close(pipeFds[1]);
  close(terminal);
  close(master);
  if (term) setenv("TERM", termBefore.c_str(), 1); else unsetenv("TERM");
  if (noColour) setenv("NO_COLOR", noColourBefore.c_str(), 1); else unsetenv("NO_COLOR");
}

TEST(CommandText, ControlCharactersEchoedInAMessageAreEscapes) {
  // C2 9B is a control character in valid UTF-8 and is escaped byte by byte, while C2 A0, just
  // past that range, stays. Bytes that are not UTF-8 are escaped, a backslash is not. Literals
  // such as "\x9b" "2J" are split because the 2 would otherwise join the hex escape.
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b]0;x\a", "\\e]0;x\\x07"}, {"\x1b[31m", "\\e[31m"}, {"a\tb\r\n", "a\\tb\\r\\n"},
      {std::string("\0\x7f", 2), "\\x00\\x7f"}, {"Č a\\b", "Č a\\b"},
      {"\xc2\x9b" "2J", "\\xc2\\x9b2J"}, {"\x9b" "2J", "\\x9b2J"}, {"caf\xe9", "caf\\xe9"}, {"\xc2\xa0", "\xc2\xa0"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(EscapedText(text), shown) << shown;
}
