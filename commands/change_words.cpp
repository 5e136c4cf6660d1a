/*
 * Words failures for the commands that change records. FailureText makes the basic sentence of
 * place, reason and error number, and the other two functions append what the failure means for
 * the data.
 */
#include "commands/change_words.h"

#include "commands/output.h"
#include "files/error_words.h"
#include "records/text_stream.h"

std::string FailureText(const Failure& e) {
  std::string where = e.path.empty() ? std::string("the records") : ShownFileName(e.path);
  if (e.line > 0) where += " line " + std::to_string(e.line);
  const std::string number = " (error " + std::to_string(e.code) + ")";
  // Without an operation to name, "failed:" would have no subject, so the reason follows the place
  // directly. TooLargeWordItem counts as no operation too.
  if (e.item.empty() || e.item == TooLargeWordItem) {
    if (e.code == 106) return where + ": not a number" + number;
    if (e.code == 205) return where + ": a number too large to keep" + number;
    return where + ": " + ErrorWords(e.code) + number;
  }
  return where + ": " + e.item + " failed: " + ErrorWords(e.code) + number;
}

// The item is tested before the code, so a lock or read-only failure is not reported as a missing
// record, whatever code it carries.
std::string LockFailureText(const Failure& e, const std::string& shownRecord) {
  if (e.item == "read-only mark") return shownRecord + ": the record is marked read-only; nothing was changed";
  if (e.item == "lock")
    return "another program is changing the records and did not finish within 3 seconds; nothing was changed, try "
           "again";
  if (e.code == 2 || e.code == 3) return shownRecord + ": no such record";
  return FailureText(e) + "; nothing was changed";
}

std::string CommitFailureText(const CommitFailure& f, const std::string& what) {
  // The state decides whether the user may repeat the change: NotMade allows it, Made means it is
  // already done, and Undecided asks to wait, since repeating could do it twice.
  switch (f.state) {
    case StepState::NotMade: return FailureText(f.error) + "; nothing was changed";
    case StepState::Made:
      return FailureText(f.error) + "; " + what + " was made" +
             (f.completed ? std::string()
                          : std::string(", and the next tvkplaty that changes records completes its journal entry"));
    case StepState::Undecided:
      return FailureText(f.error) + "; it is not known yet whether " + what +
             " happened: the next tvkplaty that changes records decides it (tvkplaty history then shows it); do "
             "not make " + what + " again before";
  }
  // Reached just for a state that no case names; the failure is then told without a claim about
  // the change.
  return FailureText(f.error);
}
