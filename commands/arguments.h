// The command line of a command: options, record names and dates, in the way
// every command takes them.
//
//   tvkplaty COMMAND [OPTIONS] [RECORD...]
//
// Options are long ("--csv", "--from 2026-01-01" or "--from=2026-01-01");
// "--help" and "-h" are known to every command; "--" ends the options. A
// RECORD is a file name in DISKY/, given as NAME or as DISKY/NAME.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A command line that cannot be followed, as a value: the one-line message
// says why. The command's entry prints it on standard error and the command
// ends with exit status 2. Empty: none.
struct UsageFault {
  std::string message;
  explicit operator bool() const { return !message.empty(); }
};

struct OptionRule {
  const char* name;         // without the dashes: "csv", "from"
  bool takesValue = false;  // "--from DATE"
};

struct ParsedArguments {
  bool help = false;                           // --help or -h was given
  std::map<std::string, std::string> options;  // by name; "" for an option without a value
  std::vector<std::string> operands;           // everything else, in order
  UsageFault fault;                            // the command line could not be parsed

  bool Has(const std::string& name) const { return options.count(name) != 0; }
  std::optional<std::string> Value(const std::string& name) const;
};

// Parses the words after the command's name. The fault names an unknown
// option, a missing value, or a value given to an option that takes none. An
// option given twice keeps its last value.
// With negativeNumbers, a word of a minus and a digit (or "$") is an operand:
// a number below zero, not an option.
ParsedArguments ParseArguments(const std::vector<std::string>& words, const std::vector<OptionRule>& rules,
                               bool negativeNumbers = false);

// The file name of a record given on the command line as NAME or DISKY/NAME,
// into name. A fault for any other path, for an empty name, and for "." and
// "..".
UsageFault RecordArgument(std::string_view word, std::string& name);

// The one word of a number argument, without the blanks (bytes up to
// space) the fields skip in front of a number word and after it; empty when
// there is none or more than one.
std::string OneWord(std::string_view text);

// --- dates -----------------------------------------------------------------------

struct CivilDate {
  int year = 0, month = 0, day = 0;
  auto operator<=>(const CivilDate&) const = default;
};

// A date that the calendar has, written YYYY-MM-DD (four digits, two, two)
// or D.M.YYYY (one or two digits, one or two, four), the form the program
// prints.
std::optional<CivilDate> ParseDate(std::string_view text);
// The date written YYYY-MM-DD.
std::string DateText(const CivilDate& date);
// The days since 1970-01-01 (negative before it), in the proleptic Gregorian calendar.
int64_t DaysFromCivil(const CivilDate& date);
CivilDate CivilFromDays(int64_t days);

// A period of days, as --from and --to give it: from the first day's start up
// to the end of the last day ("--to" includes its day). Either end may be open.
struct DateRange {
  std::optional<CivilDate> from, to;
  bool Contains(const CivilDate& date) const { return (!from || *from <= date) && (!to || date <= *to); }
};

// The range of --from and --to in parsed arguments, into range; a fault for a
// date that is neither form or a --from after --to.
UsageFault DateRangeArgument(const ParsedArguments& args, DateRange& range);
