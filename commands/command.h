// What every command is given, what its table entry says of it, and how it
// answers.
//
// A command is an entry of the command table (app/commands_table.cpp lists
// them): its name, its help, its options and what it needs of the records
// directory, and a function that reads the rest of its command line into the
// work to do. Calling the entry runs the command, always in the same order:
//
//   1. the options parsed by the entry's rules, --help answered;
//   2. the command line read (start): a usage fault for one it cannot
//      follow, a refusal said and the status given, or the work;
//   3. refused where there is no DISKY/; what the entry needs set up, once for every command: the records lock
//      taken, an interrupted operation warned of or settled;
//   4. the work, under that lock.
//
// The exit status: 0 done (for check: no error found), 1 a failure or a
// finding that the command exists to report, 2 a command line it cannot
// follow (a UsageFault, commands/arguments.h, whose message the entry prints
// with a pointer to the command's --help).
// Each command lives in a file of its own in this folder, with its help text
// beside its options.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/arguments.h"
#include "commands/ledger_books.h"
#include "commands/output.h"
#include "commands/refusal.h"

struct CommandContext {
  std::vector<std::string> words;  // after the command's name
  Output& out;                     // standard output
  Output& err;                     // standard error
  bool colour = false;             // standard output is a terminal that takes colour
  std::string program = "tvkplaty";
  const char* command = "";        // the command's name, set when it runs
  bool damagedOk = false;          // --damaged-ok was given (readers of the journal read on past damage)
};

// Prints "tvkplaty COMMAND: message" as one line on standard error.
void CommandFailure(CommandContext& context, const char* command, const std::string& message);

// Prints "tvkplaty COMMAND: warning: text" as one line on standard error.
void CommandWarning(CommandContext& context, const std::string& text);

// A fault when --bom was given but the output is no CSV.
UsageFault ByteOrderMarkFault(const ParsedArguments& args, bool csv);

// What a command needs of the records directory before its work.
enum class Needs {
  Nothing,         // no lock: it reads nothing a change rewrites (the statements' list)
  ReadsRecords,    // the records lock shared with other readers, so that no change is seen half done
  ReadsAndWarns,   // the same, and a warning on standard error while an interrupted operation is not settled
  ChangesRecords,  // the records lock alone, an interrupted operation settled first (statements reprint)
  RewritesRecord,  // the lock taken by the rewrite of a record (records/rewrite.h: the read-only mark
                   // first); then an interrupted operation settled, the payout's message on standard output
};

// What reading a command line gives: the work to do under what the command
// needs, or, without work, the exit status (a refusal already said).
struct CommandStart {
  std::function<int()> work;
  int status = 0;
  UsageFault usage;            // without work: a command line the command cannot follow (status 2)
  std::optional<Needs> needs;  // for this command line, when it is less than the entry's (a dry run reads)
  // RewritesRecord: the rewrite begun, which takes the lock; a refusal when it cannot be.
  std::function<Refusal()> lock;
  // ChangesRecords: what the refusal says when the settling failed.
  const char* untouched = "nothing was changed";

  static CommandStart Done(int status) { return CommandStart{{}, status, {}, {}, {}}; }
  static CommandStart Misused(UsageFault fault) { return CommandStart{{}, 2, std::move(fault), {}, {}}; }
  static CommandStart Work(std::function<int()> work, std::optional<Needs> needs = {}) {
    return CommandStart{std::move(work), 0, {}, needs, {}};
  }
};

struct CommandEntry {
  const char* name;
  const char* summary;  // one line for "tvkplaty --help"
  const char* help;     // "tvkplaty NAME --help"
  std::vector<OptionRule> options;
  Needs needs;
  CommandStart (*start)(CommandContext& context, const ParsedArguments& args);
  // Refused where there is no DISKY/ (check reports that as a finding of its own).
  bool needsDirectory = true;
  // A word of a minus and a digit is an operand (pieces returned), not an option.
  bool negativeOperands = false;

  // Runs the command in the order above; a command line it cannot follow is
  // said on standard error and ends with 2.
  int operator()(CommandContext& context) const;
};

// A command as a function of its context: its table entry.
using CommandFunction = const CommandEntry&;

// --- the commands ------------------------------------------------------------------
extern const CommandEntry CheckCommand;
extern const CommandEntry ExportCommand;
extern const CommandEntry HistoryCommand;
extern const CommandEntry OwedCommand;
extern const CommandEntry AuthorStatementCommand;
extern const CommandEntry AuthorsCommand;
extern const CommandEntry StatementsCommand;
extern const CommandEntry ListCommand;

extern const CommandEntry SellCommand;
extern const CommandEntry ImportCommand;
extern const CommandEntry UndoCommand;

// export --ledger and --beancount: the accounting journal
// (commands/ledger_export.cpp), under the lock export --ledger needs.
struct LedgerOptions {
  BooksStyle style = BooksStyle::Ledger;
  std::string since;       // --since ID: books that go on after that entry
  bool damagedOk = false;  // --damaged-ok
};
int LedgerExport(CommandContext& context, const std::vector<std::string>& names, const LedgerOptions& options);
