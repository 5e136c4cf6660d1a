/*
 * Runs a command-table entry: the words are parsed, the entry's start function turns them into
 * work or a final status, and one switch prepares the lock and any recovery before the work runs.
 * The work's return value becomes the exit status; a usage fault gives 2 and a refusal on the way
 * gives 1. The command's name is stored in the context first, because start functions and warnings
 * read it from there.
 */
#include "commands/command.h"

#include <ctime>

#include "base/dos_error.h"

#include "commands/record_files.h"
#include "journal/pending_marker.h"
#include "journal/recovery.h"
#include "records/rewrite.h"

void CommandFailure(CommandContext& context, const char* command, const std::string& message) {
  context.err.Line(context.program + " " + command + ": " + message);
}

namespace {

// The records lock alone, as a change takes it (records/rewrite.h), released
// when the command ends.
class ChangeLock {
 public:
  ChangeLock() = default;
  // A copy would release the same lock a second time from its destructor.
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;
  ~ChangeLock() {
    if (held_) EndRecordRewrite();
  }
  Refusal Take() {
    if (const RecordError e = LockRecords()) {
      if (e.code == 5) return {"another program is changing the records and did not finish within 3 seconds; try again"};
      return {ShownFileName(e.path) + ": " + DosErrorWords(e.code)};
    }
    // Set only once the lock is taken, so after a refused Take the destructor releases nothing.
    held_ = true;
    return {};
  }

 private:
  bool held_ = false;
};

// ChangesRecords: the interrupted operation settled under the lock, said on
// standard error; a failure refuses the command before it changed anything.
Refusal SettledFirst(CommandContext& context, const char* untouched) {
  // With no marker pending and the journal's tail whole there is nothing to settle, and nothing is
  // printed.
  if (!PendingExists() && JournalTailWhole()) return {};
  RecoveryReport report;
  if (const JournalError e = SettleInterrupted(std::time(nullptr), report))
    return {"an interrupted operation could not be settled: " + ShownFileName(e.path) + ": error " + std::to_string(e.code) + " (" +
            e.item + "); " + untouched};
  if (report.settled)
    context.err.Line(context.program + " " + context.command + ": an interrupted " + EscapedText(report.kind) +
                     " of " + ShownRecordPath(report.record) + " (" + EscapedText(report.localTime) +
                     ") was settled first: " + EscapedText(report.outcome));
  return {};
}

}  // namespace

int CommandEntry::operator()(CommandContext& context) const {
  context.command = name;
  auto misused = [&](const UsageFault& fault) {
    context.err.Line(context.program + " " + name + ": " + fault.message + " (see " + context.program + " " + name +
                     " --help)");
    return 2;
  };
  const ParsedArguments args = ParseArguments(context.words, options, negativeOperands);
  // Tested before help, so a faulty command line ends with 2 even when --help is among its words.
  if (args.fault) return misused(args.fault);
  context.damagedOk = args.Has("damaged-ok");
  if (args.help) {
    context.out.Write(help);
    return 0;
  }
  const CommandStart begun = start(context, args);
  if (begun.usage) return misused(begun.usage);
  if (!begun.work) return begun.status;
  auto refused = [&](const Refusal& r) {
    CommandFailure(context, name, r.message);
    return 1;
  };

  if (needsDirectory)
    if (const Refusal r = RecordsDirectoryHere()) return refused(r);
  // A need given by start replaces the entry's: an edit with --dry-run passes ReadsAndWarns, so it
  // runs under the shared lock and begun.lock, left empty, is never called.
  switch (begun.needs.value_or(needs)) {
    case Needs::Nothing: return begun.work();
    case Needs::ReadsRecords:
    case Needs::ReadsAndWarns: {
      RecordsReadLock lock;
      std::string why;
      if (!lock.Take(why)) return refused({why});
      if (begun.needs.value_or(needs) == Needs::ReadsAndWarns)
        if (const std::string warning = UnsettledOperationWarning(); !warning.empty())
          CommandWarning(context, warning);
      return begun.work();
    }
    case Needs::ChangesRecords: {
      ChangeLock lock;
      if (const Refusal r = lock.Take()) return refused(r);
      // If settling is refused, the return destroys lock, which releases the records.
      if (const Refusal r = SettledFirst(context, begun.untouched)) return refused(r);
      return begun.work();
    }
    case Needs::RewritesRecord: {
      if (const Refusal r = begun.lock()) return refused(r);
      RecoveryReport recovery;
      if (const JournalError e = SettleInterrupted(std::time(nullptr), recovery)) {
        // No scope object holds this lock, so a failed recovery must give it up here; after a
        // successful one, the work itself has to end the rewrite.
        AbandonRecordRewrite();
        context.err.Write(RecoveryFailureAdvice(e));
        return 1;
      }
      context.out.Write(RecoveryMessage(recovery));
      return begun.work();
    }
  }
  return 1;
}

void CommandWarning(CommandContext& context, const std::string& text) {
  context.err.Line(context.program + " " + context.command + ": warning: " + text);
}

UsageFault ByteOrderMarkFault(const ParsedArguments& args, bool csv) {
  if (args.Has("bom") && !csv) return {"--bom is for CSV output"};
  return {};
}
