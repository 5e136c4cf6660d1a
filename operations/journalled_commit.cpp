/*
 * Carries a journalled step from recovery to commit and words what the user is told if the program
 * stops. SettleEarlier runs recovery and queues its report for the exit; SettleUnderLock turns its
 * failure into a stop. CommitJournalled leaves a note on success and otherwise hands over to
 * StopOnCommitFailure, which picks the advice by the state reached. Advice is added before StopOn,
 * because StopOn does not return once an error is set.
 */
#include "operations/journalled_commit.h"

#include <ctime>

#include "journal/recovery.h"
#include "shell/runtime_error.h"

namespace {

std::string MadeAndCompleted(const std::string& what) {
  return "tvkplaty: " + what +
         " was made and completed before the error above: do not repeat it. Mend the cause of the error "
         "before the next step.\n";
}

}  // namespace

std::string RecordFileName(const std::string& path) {
  // A path without a slash is already the name; one that ends in a slash gives an empty name.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

JournalError SettleEarlier() {
  RecoveryReport report;
  // On failure the report is dropped, so only a successful recovery leaves an exit note.
  if (JournalError e = SettleInterrupted(std::time(nullptr), report)) return e;
  AddExitNote(RecoveryMessage(report));
  return {};
}

void StopOnSettleFailure(const JournalError& error, const std::source_location& where) {
  AddErrorNote(RecoveryFailureAdvice(error));
  StopOn(error, where);
  ErrorStop(error.code, where);  // not reached: a failure has its error set
}

void SettleUnderLock(const std::source_location& where) {
  if (JournalError e = SettleEarlier()) StopOnSettleFailure(e, where);
}

void CommitJournalled(JournalledChange& change, const std::string& what, const std::source_location& where) {
  // The failure branch never returns, so the note below is set only for a completed change.
  if (CommitFailure failure = change.Commit()) StopOnCommitFailure(failure, what, where);
  SetStepNote(MadeAndCompleted(what));
}

void StopOnCommitFailure(const CommitFailure& failure, const std::string& what, const std::source_location& where) {
  switch (failure.state) {
    case StepState::NotMade:
      break;
    case StepState::Made:
      // An error can follow a made step; `completed` tells whether the next start still has work
      // to finish.
      if (failure.completed)
        AddErrorNote(MadeAndCompleted(what));
      else
        AddErrorNote("tvkplaty: " + what +
                     " was made: do not repeat it. The error above came after it; mend its cause and start "
                     "tvkplaty again, which completes what is left (print.txt, the statement archive, the "
                     "journal).\n");
      break;
    case StepState::Undecided:
      AddErrorNote("tvkplaty: " + what +
                   " may have been made: do not repeat it. Mend the cause of the error above and start tvkplaty "
                   "again, which settles it; the journal (DISKY/.tvkplaty/journal) then tells whether it "
                   "happened.\n");
      break;
  }
  StopOn(failure.error, where);
  ErrorStop(failure.error.code, where);  // not reached: a failure has its error set
}
