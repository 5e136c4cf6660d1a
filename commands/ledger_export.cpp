// tvkplaty export --ledger [RECORD...] (and --beancount, --since ID): the
// journal and the records as a plain-text accounting journal for hledger and
// ledger, or for beancount (commands/ledger_books.h). Every transaction's
// code is the id of the journal entry it comes from (or, for what the
// records now close the books with, of the last entry), the same at every run.
//
// The journal's events, oldest first, become transactions; the records as
// they are now close the books, so every record in DISKY/ is in them and every
// author's account sums exactly to the record's balance rounded to the haler.
#include <ctime>
#include <string>
#include <vector>

#include "commands/arguments.h"
#include "commands/command.h"
#include "commands/edit_events.h"
#include "commands/journal_events.h"
#include "commands/ledger_books.h"
#include "commands/output.h"
#include "commands/record_edit.h"
#include "commands/record_files.h"
#include "numbers/number_forms.h"
#include "journal/journal_paths.h"
#include "journal/recovery.h"

namespace {

std::string Today(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

std::string ClockText(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// One journal entry as the books take it; false for an entry that moves no
// money and says nothing of balances (a recovery note).
bool ToLedgerEvent(const JournalEvent& from, LedgerEvent& to) {
  if (from.kind == JournalEvent::Kind::Recovery) return false;
  to = LedgerEvent{};
  to.date = from.date;
  to.time = from.time;
  to.record = from.record;
  to.pieces = from.pieces;
  to.price = from.price;
  to.undoes = from.undoes;
  to.statement = from.statement;
  to.id = from.id;
  switch (from.kind) {
    case JournalEvent::Kind::Create: to.kind = LedgerEvent::Kind::Seen; break;
    case JournalEvent::Kind::Sale: to.kind = LedgerEvent::Kind::Sale; break;
    case JournalEvent::Kind::Edit:
      to.kind = LedgerEvent::Kind::Edit;
      to.edit = EditInWords(from, LedgerName);
      to.partial = from.Partial();
      for (const JournalEventAuthor& a : from.authors) {
        if (a.hasBefore) to.before.push_back({NameBeforeEdit(from, a.name), a.before});
        if (a.hasAfter) to.after.push_back({a.name, a.after});
      }
      return true;
    default: to.kind = LedgerEvent::Kind::Payout; break;
  }
  for (const JournalEventAuthor& a : from.authors) {
    if (from.kind != JournalEvent::Kind::Create) to.before.push_back({a.name, a.before});
    to.after.push_back({a.name, a.after});
    to.paid += Haler::Crowns(a.paid);
    to.postage += Haler::Crowns(a.postage);
  }
  return true;
}

}  // namespace

int LedgerExport(CommandContext& context, const std::vector<std::string>& names, const LedgerOptions& options) {
  std::vector<std::string> records = names;
  const bool all = names.empty();
  if (const Refusal r = NamedOrAllRecords(records)) {
    CommandFailure(context, "export", r.message);
    return 1;
  }

  const std::time_t now = std::time(nullptr);
  const bool beancount = options.style == BooksStyle::Beancount;
  LedgerBooks books([&](std::string_view text) { context.out.Write(text); }, Today(now), options.style);
  const bool continuing = !options.since.empty();
  if (continuing) books.Continuing();
  books.Begin(std::string("The royalty accounts of DISKY/, written by tvkplaty export ") +
              (beancount ? "--beancount" : "--ledger") + (continuing ? " --since " + options.since : "") + " on " +
              Today(now) + " at " + ClockText(now) + ".\n" +
              (continuing ? "They go on from the books that ended with entry " + options.since + ".\n" : "") +
              "What is owed to an author is a credit (a negative amount) of\n" +
              (beancount ? "Liabilities:Royalties:AUTHOR:RECORD." : "liabilities:royalties:AUTHOR:RECORD; hledger balancesheet shows it as owed."));

  int status = 0;
  LedgerEvent event;
  WholeEdits edits;  // every author of an edit's record
  // With --since, the entries up to the one named make the books' state without a word.
  books.Quiet(continuing);
  bool sinceFound = false;
  const JournalScan scan = ScanJournal(
      [&](const JournalEvent& e) {
        if (all || ContainsRecord(names, e.record))
          if (ToLedgerEvent(edits.Whole(e), event)) books.Event(event);
        if (continuing && !sinceFound && e.id == options.since) {
          sinceFound = true;
          books.Quiet(false);
        }
      },
      [&](const JournalProblem& problem) { CommandWarning(context, problem.text); }, JournalPath, 0, 1,
      options.damagedOk ? Damage::ReadOn : Damage::Stop);
  if (scan.failed) {
    CommandFailure(context, "export", scan.failure);
    return 1;
  }
  if (continuing && !sinceFound) {
    CommandFailure(context, "export",
                   std::string(JournalPath) + " has no entry " + options.since +
                       " (--since takes the id of an entry, as the code of a transaction of the books shows it)");
    return 1;
  }

  std::vector<LedgerBlock> blocks;
  for (const std::string& name : records) {
    blocks.clear();
    RecordWalk walk = WalkRecordFile(name, {}, [&](const RecordAuthor& a) { blocks.push_back({a.name, a.balance}); });
    if (!walk.readable) {
      // What the journal knows of it stays in the books.
      books.Unreadable(name);
      CommandFailure(context, "export",
                     ShownRecordPath(name) + " cannot be read cleanly; the books hold it as the journal last saw it "
                                             "(run tvkplaty check)");
      status = 1;
      continue;
    }
    books.Current(name, blocks);
  }
  books.End();
  return status;
}
