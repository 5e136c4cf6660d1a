/*
 * Turns the words of a command line into options, operands, a record's file name and a range of
 * days. ParseArguments checks the words against the command's rules, and DateRangeArgument then
 * takes from and to out of its result by way of ParseDate. Bad input comes back as a UsageFault or
 * an empty value, which the caller has to test first. DaysFromCivil and CivilFromDays are inverses
 * sharing the offset 719468, so the two change together.
 */
#include "commands/arguments.h"

#include <algorithm>
#include <cstdio>

#include "commands/output.h"
#include "records/record_layout.h"

std::optional<std::string> ParsedArguments::Value(const std::string& name) const {
  auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

ParsedArguments ParseArguments(const std::vector<std::string>& words, const std::vector<OptionRule>& rules,
                               bool negativeNumbers) {
  ParsedArguments parsed;
  bool optionsEnded = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const bool negative = negativeNumbers && word.size() >= 2 && word[0] == '-' &&
                          ((word[1] >= '0' && word[1] <= '9') || word[1] == '$');
    // Empty and one-byte words end here too, so word[1] can be read below.
    if (optionsEnded || negative || word.size() < 2 || word[0] != '-') {
      parsed.operands.push_back(word);  // a lone "-" too
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    // Parsing goes on after it, so a bad option later still returns a fault, with help set as
    // well.
    if (word == "--help" || word == "-h") {
      parsed.help = true;
      continue;
    }
    auto fault = [&](std::string message) {
      parsed.fault = {std::move(message)};
      return parsed;
    };
    if (word[1] != '-') return fault("unknown option '" + EscapedText(word) + "'");
    // For "--from=2026-01-01" equals is 6 and the name is 4 characters long. The word starts with
    // two dashes, so equals is at least 2 and the subtraction cannot wrap.
    const size_t equals = word.find('=');
    const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    auto rule = std::find_if(rules.begin(), rules.end(), [&](const OptionRule& s) { return name == s.name; });
    if (rule == rules.end()) return fault("unknown option '--" + EscapedText(name) + "'");
    if (!rule->takesValue) {
      if (equals != std::string::npos) return fault("option '--" + name + "' takes no value");
      parsed.options[name] = "";
    } else if (equals != std::string::npos) {
      parsed.options[name] = word.substr(equals + 1);
    } else {
      if (i + 1 >= words.size()) return fault("option '--" + name + "' needs a value");
      // The next word is taken as it stands: "--from --to" gives from the value "--to", which
      // DateRangeArgument then refuses as a date.
      parsed.options[name] = words[++i];
    }
  }
  return parsed;
}

UsageFault RecordArgument(std::string_view word, std::string& name) {
  std::string_view given = word;
  const std::string prefix = std::string(RecordsDirectory) + "/";
  // The prefix comes off once, so a second one leaves a slash and is refused. name is written only
  // when the word passes.
  if (given.substr(0, prefix.size()) == prefix) given.remove_prefix(prefix.size());
  if (given.empty() || given == "." || given == ".." || given.find('/') != std::string_view::npos)
    return {"'" + EscapedText(word) + "' is not a record: give a file name in " + prefix + " as NAME or " + prefix +
            "NAME"};
  name = std::string(given);
  return {};
}

// --- dates -----------------------------------------------------------------------

namespace {

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && LeapYear(y) ? 29 : Days[m - 1];
}

}  // namespace

std::optional<CivilDate> ParseDate(std::string_view text) {
  auto number = [&](size_t from, size_t count) {
    if (count == 0 || from + count > text.size()) return -1;
    int n = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      n = n * 10 + (text[i] - '0');
    }
    return n;
  };
  CivilDate d;
  if (const size_t dot = text.find('.'); dot != std::string_view::npos) {
    // D.M.YYYY, as the title bar and print.txt write a date: the day and the
    // month in one digit or two, the year in four.
    const size_t second = text.find('.', dot + 1);
    // "5.3.2026" has its dots at 1 and 3, leaving 4 characters for the year. An empty day or month
    // gets through this test, and number then refuses its count of 0.
    if (second == std::string_view::npos || dot > 2 || second - dot - 1 > 2 || text.size() - second - 1 != 4)
      return std::nullopt;
    d = CivilDate{number(second + 1, 4), number(dot + 1, second - dot - 1), number(0, dot)};
  } else {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    d = CivilDate{number(0, 4), number(5, 2), number(8, 2)};
  }
  // A part that number refused is -1 and fails here. The month is tested before DaysInMonth, which
  // indexes its table with it unchecked.
  if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > DaysInMonth(d.year, d.month))
    return std::nullopt;
  return d;
}

// Days from civil and back: the era-based algorithm (400-year cycles of 146097 days).
std::string DateText(const CivilDate& d) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

int64_t DaysFromCivil(const CivilDate& date) {
  // The year is taken to begin in March, which puts the leap day at its end. For 1970-01-01 that
  // gives y 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080; 4 * 146097 + 135080 -
  // 719468 is 0.
  const int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  const int64_t m = date.month;
  const int64_t dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

CivilDate CivilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  // Taking out the leap days first keeps the quotient within 0 to 399: the era's last day, 146096,
  // becomes 146096 - 100 + 4 - 1 = 145999, which divided by 365 gives 399.
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months counted from March, 0 to 11: dayOfYear 306 gives 10, which is January, and day 1.
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  return CivilDate{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

UsageFault DateRangeArgument(const ParsedArguments& args, DateRange& range) {
  range = {};
  for (const char* name : {"from", "to"}) {
    std::optional<std::string> text = args.Value(name);
    if (!text) continue;
    std::optional<CivilDate> date = ParseDate(*text);
    if (!date)
      return {"--" + std::string(name) + " '" + EscapedText(*text) + "' is not a date: write it YYYY-MM-DD or D.M.YYYY"};
    (std::string_view(name) == "from" ? range.from : range.to) = date;
  }
  if (range.from && range.to && *range.to < *range.from) return {"--from is after --to"};
  return {};
}

std::string OneWord(std::string_view text) {
  // Unsigned, or bytes from 128 up would count as blanks where char is signed.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t a = 0, b = text.size();
  while (a < b && blank(text[a])) ++a;
  while (b > a && blank(text[b - 1])) --b;
  for (size_t i = a; i < b; ++i)
    if (blank(text[i])) return {};
  return std::string(text.substr(a, b - a));
}
