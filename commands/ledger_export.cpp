// tvkplaty export --ledger [RECORD...]: the journal and the records as a
// plain-text accounting journal for hledger and ledger (commands/ledger_books.h).
//
// The journal's events, oldest first, become transactions; the records as
// they are now close the books, so every record in DISKY/ is in them and every
// author's account sums exactly to the record's balance rounded to the haler.
#include <ctime>
#include <string>
#include <vector>

#include "commands/arguments.h"
#include "commands/command.h"
#include "commands/journal_events.h"
#include "commands/ledger_books.h"
#include "commands/output.h"
#include "commands/record_edit.h"
#include "commands/record_files.h"
#include "numbers/number_forms.h"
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
  to.statement = from.statement;
  switch (from.kind) {
    case JournalEvent::Kind::Create: to.kind = LedgerEvent::Kind::Seen; break;
    case JournalEvent::Kind::Sale: to.kind = LedgerEvent::Kind::Sale; break;
    case JournalEvent::Kind::Edit:
      to.kind = LedgerEvent::Kind::Edit;
      to.edit = EditInWords(from, LedgerName);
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

int LedgerExport(CommandContext& context, const std::vector<std::string>& names) {
  std::vector<std::string> records = names;
  const bool all = names.empty();
  if (const Refusal r = NamedOrAllRecords(records)) {
    CommandFailure(context, "export", r.message);
    return 1;
  }

  const std::time_t now = std::time(nullptr);
  LedgerBooks books([&](std::string_view text) { context.out.Write(text); }, Today(now));
  books.Begin("The royalty accounts of DISKY/, written by tvkplaty export --ledger on " + Today(now) + " at " +
              ClockText(now) + ".\n"
              "What is owed to an author is a credit (a negative amount) of\n"
              "liabilities:royalties:AUTHOR:RECORD; hledger balancesheet shows it as owed.");

  int status = 0;
  LedgerEvent event;
  const JournalScan scan = ScanJournal(
      [&](const JournalEvent& e) {
        if (!all && !ContainsRecord(names, e.record)) return;
        if (ToLedgerEvent(e, event)) books.Event(event);
      },
      [&](const JournalProblem& problem) { CommandWarning(context, problem.text); });
  if (scan.failed) {
    CommandFailure(context, "export", scan.failure);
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
