// What every command is given, and how it answers.
//
// A command is a function from its words (the command line after its name) to
// an exit status: 0 done (for check: no error found), 1 a failure or a finding
// that the command exists to report, 2 a command line it cannot follow. It
// throws UsageError (commands/arguments.h) for the last; the caller prints the
// message. Each command lives in a file of its own in this folder, with its
// help text beside its options; app/ keeps the table of them.
#pragma once

#include <string>
#include <vector>

#include "commands/ledger_books.h"
#include "commands/output.h"

struct CommandContext {
  std::vector<std::string> words;  // after the command's name
  Output& out;                     // standard output
  Output& err;                     // standard error
  bool colour = false;             // standard output is a terminal that takes colour
  std::string program = "tvkplaty";
};

using CommandFunction = int (*)(CommandContext&);

// Prints "tvkplaty COMMAND: message" as one line on standard error.
void CommandFailure(CommandContext& context, const char* command, const std::string& message);

// --- the commands ------------------------------------------------------------------
int CheckCommand(CommandContext& context);
extern const char* const CheckSummary;
extern const char* const CheckHelp;

int ExportCommand(CommandContext& context);
extern const char* const ExportSummary;
extern const char* const ExportHelp;

// export --ledger: the accounting journal (commands/ledger_export.cpp).
struct LedgerOptions {
  BooksStyle style = BooksStyle::Ledger;
  std::string since;      // --since ID: books that go on after that entry
  bool damagedOk = false; // --damaged-ok
};
int LedgerExport(CommandContext& context, const std::vector<std::string>& names, const LedgerOptions& options);

int SellCommand(CommandContext& context);
extern const char* const SellSummary;
extern const char* const SellHelp;

int HistoryCommand(CommandContext& context);
extern const char* const HistorySummary;
extern const char* const HistoryHelp;

int OwedCommand(CommandContext& context);
extern const char* const OwedSummary;
extern const char* const OwedHelp;

int StatementsCommand(CommandContext& context);
extern const char* const StatementsSummary;
extern const char* const StatementsHelp;
