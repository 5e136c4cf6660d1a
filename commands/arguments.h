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
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A command line that cannot be followed: the one-line message says why. The
// program prints it on standard error and ends with exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OptionRule {
  const char* name;         // without the dashes: "csv", "from"
  bool takesValue = false;  // "--from DATE"
};

struct ParsedArguments {
  bool help = false;                           // --help or -h was given
  std::map<std::string, std::string> options;  // by name; "" for an option without a value
  std::vector<std::string> operands;           // everything else, in order

  bool Has(const std::string& name) const { return options.count(name) != 0; }
  std::optional<std::string> Value(const std::string& name) const;
};

// Parses the words after the command's name. UsageError for an unknown option,
// a missing value, or a value given to an option that takes none. An option
// given twice keeps its last value.
ParsedArguments ParseArguments(const std::vector<std::string>& words, const std::vector<OptionRule>& rules);

// The file name of a record given on the command line as NAME or DISKY/NAME.
// UsageError for any other path, for an empty name, and for "." and "..".
std::string RecordArgument(std::string_view word);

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

// The range of --from and --to in parsed arguments; UsageError for a date that
// is neither form or a --from after --to.
DateRange DateRangeArgument(const ParsedArguments& args);
