// What the author commands read from DISKY/: the author a command line names,
// found among the authors of the records and of the journal, and one author's
// (or every author's) accounts for a period (commands/author_books.h).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/arguments.h"
#include "commands/author_books.h"
#include "commands/command.h"
#include "commands/journal_events.h"

// The author a typed name (UTF-8, from the command line) means, among the
// authors of the records named and of the journal's events of those records
// (commands/author_match.h). Not found: message says why, naming the authors
// nearest to it.
struct AuthorLookup {
  bool found = false;
  std::string name;     // the stored name (code page 437)
  std::string message;  // when not found
};
AuthorLookup LookUpAuthor(const std::string& typed, const std::vector<std::string>& records, bool allRecords);

// The period of --from, --to and --year (YYYY: its 1 January to its 31
// December), by default the current calendar year, into period. A fault for
// --year with --from or --to, for a year that is not four digits, and for a
// DATE that is none (DateRangeArgument).
struct StatementPeriod {
  std::string from, to;  // YYYY-MM-DD, "" for open
  std::string year;      // --year
  std::string today;
  // Whether the period runs to today: its closing balances are the records' now.
  bool ToToday() const { return to.empty() || to >= today; }
};
UsageFault PeriodArgument(const ParsedArguments& args, StatementPeriod& period);

// The accounts of the wanted authors (null: every one) over the period, from
// the journal and, for a period that runs to today, the records now. Records
// or a journal that cannot be read are said on standard error as the
// command's warnings and failures; status is 1 then.
//
// The work is shared among threads: the journal is read in parts
// (ScanJournalInParts), and the accounts are kept in shards, the records
// dealt among them by name, each shard on a thread of its own with the
// events and the files of its records in their order. An account is made of
// its record's events alone, so the shards' statements put together are
// those of one AuthorBooks that took every event.
struct AuthorReading {
  std::map<std::string, AuthorStatement> statements;  // by the stored name
  int status = 0;
};
struct AuthorReadingShares {
  size_t shards = 0;                 // 0: CoreThreads()
  JournalParts parts{256 << 10, 0};  // the journal's parts and their threads
};
AuthorReading ReadAuthorBooks(CommandContext& context, const std::vector<std::string>& records, bool allRecords,
                              const StatementPeriod& period, const std::set<std::string>* wanted,
                              const AuthorReadingShares& shares = {});
