#include "commands/ledger_books.h"

#include <algorithm>
#include <utility>

#include "base/cp437.h"
#include "commands/output.h"

namespace {

constexpr const char* Currency = " CZK";

// Columns of a code point count, which is what the tools align by.
size_t Columns(std::string_view utf8) {
  size_t n = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string Amount(const Haler& h) { return h.Text() + Currency; }

}  // namespace

LedgerBooks::Posting LedgerBooks::Plain(std::string account, const Haler& amount) {
  return {std::move(account), amount, false, Haler{}};
}

namespace {

}  // namespace

std::string LedgerName(std::string_view cp437) {
  if (cp437.empty()) return "⟨no name⟩";
  std::string out;
  out.reserve(cp437.size() + 8);
  for (size_t i = 0; i < cp437.size(); ++i) {
    const auto b = static_cast<uint8_t>(cp437[i]);
    switch (b) {
      case 0x00: out += "␀"; break;
      case 0xFF: out += "⍽"; break;
      case ':': out += "："; break;
      case ';': out += "；"; break;
      case ' ':
        // Two blanks end an account name; so may one at either end.
        if (i == 0 || i + 1 == cp437.size() || cp437[i - 1] == ' ')
          out += "␣";
        else
          out += ' ';
        break;
      default: out += Cp437Utf8(b); break;
    }
  }
  return out;
}

void LedgerBooks::Balances::Add(const std::string& account, const Haler& amount) {
  auto [it, added] = index.try_emplace(account, accounts.size());
  if (added)
    accounts.emplace_back(account, amount);
  else
    accounts[it->second].second += amount;
}

Haler LedgerBooks::Balances::Of(const std::string& account) const {
  auto it = index.find(account);
  return it == index.end() ? Haler{} : accounts[it->second].second;
}

LedgerBooks::LedgerBooks(Sink sink, std::string exportDate)
    : sink_(std::move(sink)), exportDate_(std::move(exportDate)) {}

void LedgerBooks::Begin(std::string_view comment) {
  std::string head;
  size_t start = 0;
  while (start <= comment.size() && !comment.empty()) {
    size_t end = comment.find('\n', start);
    if (end == std::string_view::npos) end = comment.size();
    head += "; ";
    head += comment.substr(start, end - start);
    head += '\n';
    start = end + 1;
  }
  head += "\ncommodity CZK\n    format 1000.00 CZK\n";
  sink_(head);
}

LedgerBooks::Balances LedgerBooks::BalancesOf(std::string_view record,
                                              const std::vector<LedgerBlock>& blocks) const {
  Balances b;
  const std::string tail = std::string(1, ':').append(LedgerName(record));
  for (const LedgerBlock& block : blocks)
    b.Add(std::string(RoyaltiesOwed) + ":" + LedgerName(block.name) + tail, Haler::Rounded(block.balance));
  return b;
}

std::vector<LedgerBooks::Posting> LedgerBooks::Changes(const Balances& from, const Balances& to,
                                                       bool all) const {
  // What is owed is a credit: an account's amount is the balance negated.
  std::vector<Posting> postings;
  for (const auto& [account, balance] : to.accounts) {
    const Haler change = balance - from.Of(account);
    if (all || !change.IsZero()) postings.push_back(Posting{account, -change, true, -balance});
  }
  for (const auto& [account, balance] : from.accounts)
    if (!to.index.contains(account) && (all || !balance.IsZero()))
      postings.push_back({account, balance, true, Haler{}});
  return postings;
}

std::string LedgerBooks::DateFor(const std::string& date) {
  if (date > lastDate_) lastDate_ = date;
  return lastDate_;
}

void LedgerBooks::Transaction(const std::string& date, std::string_view description,
                              const std::vector<std::string>& comments,
                              const std::vector<Posting>& postings) {
  std::string text = "\n" + date + " " + std::string(description) + "\n";
  for (const std::string& c : comments) text += "    ; " + c + "\n";
  for (const Posting& p : postings) {
    accounts_.insert(p.account);
    text += "    ";
    text += p.account;
    const std::string amount = Amount(p.amount);
    const size_t used = Columns(p.account) + amount.size();
    text.append(used + 2 < 62 ? 62 - used : 2, ' ');
    text += amount;
    if (p.assert) text += " = " + Amount(p.balance);
    text += '\n';
    // Keep the pieces small for a record of many authors.
    if (text.size() > 1 << 16) {
      sink_(text);
      text.clear();
    }
  }
  sink_(text);
}

void LedgerBooks::Reconcile(std::string_view record, const Balances& now, const std::string& date,
                            std::string_view why) {
  const std::string name(record);
  auto it = books_.find(name);
  const std::string shown = "DISKY/" + LedgerName(record);
  if (it == books_.end()) {
    // Every account of the record enters the books, also at 0.
    std::vector<Posting> postings = Changes(Balances{}, now, true);
    Haler total;
    for (const Posting& p : postings) total += p.amount;
    postings.push_back(Plain(OpeningAccount, -total));
    Transaction(DateFor(date), "Opening balances " + shown,
                {"balances that the journal did not see come about"}, postings);
    books_[name] = now;
    return;
  }
  std::vector<Posting> postings = Changes(it->second, now, false);
  if (postings.empty()) {
    it->second = now;
    return;
  }
  Haler total;
  for (const Posting& p : postings) total += p.amount;
  postings.push_back(Plain(AdjustmentAccount, -total));
  Transaction(DateFor(date), "Adjustment " + shown + ": " + std::string(why), {}, postings);
  it->second = now;
}

void LedgerBooks::Event(const LedgerEvent& event) {
  const std::string shown = "DISKY/" + LedgerName(event.record);
  const bool created = event.before.empty() && event.kind == LedgerEvent::Kind::Seen;
  if (!created) {
    Reconcile(event.record, BalancesOf(event.record, event.before), event.date,
              "balances changed outside the program");
  } else if (books_.contains(event.record)) {
    // A record made anew under a name the books hold: what was owed before
    // is gone with the old file.
    Reconcile(event.record, Balances{}, event.date, "the record was made anew");
  }
  const Balances after = BalancesOf(event.record, event.after);
  const Balances& before = books_[event.record];

  std::vector<std::string> comments{"at " + event.time};
  std::string date = DateFor(event.date);
  if (date != event.date) comments.push_back("the clock read " + event.date + " " + event.time);

  // The author postings, and what balances them.
  std::vector<Posting> postings = Changes(before, after, true);
  Haler owed;
  for (const Posting& p : postings) owed += p.amount;
  long double moved = 0;  // the exact credit (sale) or debit (payout), summed
  if (event.before.size() == event.after.size()) {
    for (size_t i = 0; i < event.after.size(); ++i)
      moved += event.after[i].balance.Value() - event.before[i].balance.Value();
  } else {
    for (const LedgerBlock& b : event.after) moved += b.balance.Value();
    for (const LedgerBlock& b : event.before) moved -= b.balance.Value();
  }
  std::string description;
  Haler counter;  // the sum of the postings besides the authors' and the rounding
  switch (event.kind) {
    case LedgerEvent::Kind::Seen:
      if (!created) {
        // Nothing moved: the balances before are the balances after.
        if (owed.IsZero() && Changes(before, after, false).empty()) {
          books_[event.record] = after;
          return;
        }
        description = "Adjustment " + shown + ": balances the program settled";
      } else {
        description = "Created " + shown;
      }
      if (!owed.IsZero()) postings.push_back(Plain(AdjustmentAccount, -owed));
      counter = -owed;
      break;
    case LedgerEvent::Kind::Sale: {
      description = "Sale " + shown + ": " + event.pieces + " pieces at " + event.price + " Kc";
      const Haler expense = Haler::RoundedExtended(moved);
      postings.push_back(Plain(RoyaltiesExpense + std::string(":") + LedgerName(event.record), expense));
      counter = expense;
      break;
    }
    case LedgerEvent::Kind::Edit:
      if (Changes(before, after, false).empty()) {
        // No account changes (a price, a share, a product's name): a note.
        sink_("\n; " + date + " Edit " + shown + ": " + event.edit + " (no money moved)\n");
        books_[event.record] = after;
        return;
      }
      description = "Edit " + shown + ": " + event.edit;
      break;
    case LedgerEvent::Kind::Payout: {
      description = "Payout " + shown;
      if (!event.statement.empty()) comments.push_back("statement " + ShownFileName(event.statement));
      postings.push_back(Plain(CashAccount, -event.paid));
      postings.push_back(Plain(PostageAccount, -event.postage));
      // What the balances lost beyond what was paid and kept: the part below
      // a whole crown, rounded once for the whole payout.
      const Haler forfeited = Haler::RoundedExtended(-moved) - event.paid - event.postage;
      if (!forfeited.IsZero()) postings.push_back(Plain(ForfeitedAccount, -forfeited));
      counter = -event.paid - event.postage - forfeited;
      break;
    }
  }
  const Haler rounding = -(owed + counter);
  if (!rounding.IsZero()) postings.push_back(Plain(RoundingAccount, rounding));
  Transaction(date, description, comments, postings);
  books_[event.record] = after;
}

void LedgerBooks::Current(std::string_view record, const std::vector<LedgerBlock>& blocks) {
  current_.insert(std::string(record));
  Reconcile(record, BalancesOf(record, blocks), exportDate_, "balances changed outside the program");
}

void LedgerBooks::Unreadable(std::string_view record) { current_.insert(std::string(record)); }

void LedgerBooks::End() {
  for (auto& [record, balances] : books_) {
    if (current_.contains(record)) continue;
    Reconcile(record, Balances{}, exportDate_, "the record is no longer in DISKY/");
  }
  std::string text = "\n";
  for (const std::string& account : accounts_) {
    text += "account " + account + "\n";
    if (text.size() > 1 << 16) {
      sink_(text);
      text.clear();
    }
  }
  sink_(text);
}
