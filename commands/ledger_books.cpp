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
  // Continuation bytes (10xxxxxx) are not counted, so "␣", three bytes long, is one column.
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string Amount(const Haler& h) { return h.Text() + Currency; }

}  // namespace

// A posting without a balance assertion. Balances are kept per record only, so no running total of
// a shared account such as cash is known here to assert.
LedgerBooks::Posting LedgerBooks::Plain(std::string account, const Haler& amount) {
  return {std::move(account), amount, false, Haler{}};
}

namespace {

// A text as a quoted beancount string.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string BeancountName(std::string_view cp437) {
  if (cp437.empty()) return "⟨no-name⟩";
  std::string out;
  out.reserve(cp437.size() + 8);
  for (size_t i = 0; i < cp437.size(); ++i) {
    const auto b = static_cast<uint8_t>(cp437[i]);
    const bool letterOrDigit = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    if (b == ' ') {
      out += i == 0 ? "␣" : "-";
    } else if (b == '-') {
      out += "‐";
    } else if (b == 0x00) {
      out += "␀";
    } else if (b == 0xFF) {
      out += "⍽";
    } else if ((b > 0x20 && b < 0x7F && !letterOrDigit) || (i == 0 && b >= 'a' && b <= 'z')) {
      // The full-width form: U+FF01 to U+FF5E for 21h to 7Eh.
      const unsigned code = 0xFF01u + (b - 0x21u);
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += Cp437Utf8(b);
    }
  }
  return out;
}

std::string LedgerBooks::Own(const char* ledgerAccount) const {
  if (style_ == BooksStyle::Ledger) return ledgerAccount;
  // "equity:opening balances" -> "Equity:Opening-Balances"
  std::string out = ledgerAccount;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == ' ') out[i] = '-';
    if ((i == 0 || out[i - 1] == ':' || out[i - 1] == '-') && out[i] >= 'a' && out[i] <= 'z')
      out[i] = static_cast<char>(out[i] - 'a' + 'A');
  }
  return out;
}

std::string LedgerBooks::Part(std::string_view cp437) const {
  return style_ == BooksStyle::Ledger ? LedgerName(cp437) : BeancountName(cp437);
}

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
      // The test looks at the input, not at what was written, so in a run of blanks only the first
      // can stay plain: " A  B " becomes "␣A ␣B␣".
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

// The index maps an account to its place in the vector, which keeps the record's order for the
// postings. A repeated account adds to its first entry, so two blocks of one author come out as
// one posting.
void LedgerBooks::Balances::Add(const std::string& account, const Haler& amount) {
  auto [it, added] = index.try_emplace(account, accounts.size());
  if (added)
    accounts.emplace_back(account, amount);
  else
    accounts[it->second].second += amount;
}

// An account not held counts as zero, which lets Changes treat a new account as one that rises
// from 0.
Haler LedgerBooks::Balances::Of(const std::string& account) const {
  auto it = index.find(account);
  return it == index.end() ? Haler{} : accounts[it->second].second;
}

LedgerBooks::LedgerBooks(Sink sink, std::string exportDate, BooksStyle style)
    : sink_(std::move(sink)), exportDate_(std::move(exportDate)), style_(style) {}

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
  if (!continuing_)
    head += style_ == BooksStyle::Ledger ? "\ncommodity CZK\n    format 1000.00 CZK\n"
                                         : "\noption \"operating_currency\" \"CZK\"\n";
  sink_(head);
}

LedgerBooks::Balances LedgerBooks::BalancesOf(std::string_view record,
                                              const std::vector<LedgerBlock>& blocks) const {
  Balances b;
  const std::string head = Own(RoyaltiesOwed) + ":", tail = std::string(1, ':').append(Part(record));
  for (const LedgerBlock& block : blocks) b.Add(head + Part(block.name) + tail, Haler::Rounded(block.balance));
  return b;
}

std::vector<LedgerBooks::Posting> LedgerBooks::Changes(const Balances& from, const Balances& to,
                                                       bool all) const {
  // What is owed is a credit: an account's amount is the balance negated.
  std::vector<Posting> postings;
  for (const auto& [account, balance] : to.accounts) {
    // A balance that rises from 0 to 65.00 gives a change of 65.00, hence a posting of -65.00 with
    // -65.00 asserted.
    const Haler change = balance - from.Of(account);
    if (all || !change.IsZero()) postings.push_back(Posting{account, -change, true, -balance});
  }
  // Accounts that have vanished from the record are posted with their old balance as a positive
  // amount, which cancels the credit and leaves the asserted 0.
  for (const auto& [account, balance] : from.accounts)
    if (!to.index.contains(account) && (all || !balance.IsZero()))
      postings.push_back({account, balance, true, Haler{}});
  return postings;
}

// Dates in year-month-day form compare correctly as text. After 2026-12-23 an event dated
// 2026-12-20 is given 2026-12-23. Each call may move lastDate_ forward, so calls must follow the
// order of the output.
std::string LedgerBooks::DateFor(const std::string& date) {
  if (date > lastDate_) lastDate_ = date;
  return lastDate_;
}

void LedgerBooks::Transaction(const std::string& date, std::string_view description,
                              const std::vector<std::string>& comments,
                              const std::vector<Posting>& postings) {
  if (quiet_) {
    // What the earlier books hold: their accounts are declared there.
    for (const Posting& p : postings) declared_.insert(p.account);
    return;
  }
  std::string text = "\n" + date;
  if (style_ == BooksStyle::Ledger) {
    if (!code_.empty()) text += " (" + code_ + ")";
    text += " " + std::string(description) + "\n";
  } else {
    text += " * " + Quoted(description) + "\n";
    if (!code_.empty()) text += "    entry: " + Quoted(code_) + "\n";
  }
  for (const std::string& c : comments) text += "    ; " + c + "\n";
  for (const Posting& p : postings) {
    accounts_.insert(p.account);
    firstUse_.try_emplace(p.account, date);
    if (firstDate_.empty()) firstDate_ = date;
    text += "    ";
    text += p.account;
    const std::string amount = Amount(p.amount);
    const size_t used = Columns(p.account) + amount.size();
    text.append(used + 2 < 62 ? 62 - used : 2, ' ');
    text += amount;
    if (p.assert && style_ == BooksStyle::Ledger) text += " = " + Amount(p.balance);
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
    postings.push_back(Plain(Own(OpeningAccount), -total));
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
  postings.push_back(Plain(Own(AdjustmentAccount), -total));
  Transaction(DateFor(date), "Adjustment " + shown + ": " + std::string(why), {}, postings);
  it->second = now;
}

void LedgerBooks::Event(const LedgerEvent& event) {
  const std::string shown = "DISKY/" + LedgerName(event.record);
  const bool created = event.before.empty() && event.kind == LedgerEvent::Kind::Seen;
  code_ = lastCode_ = event.id;
  if (continuing_ && !quiet_ && touched_.insert(event.record).second && !created) {
    // The earlier books left the record as it was then: as this event found it.
    Balances then = BalancesOf(event.record, event.before);
    for (const auto& [account, balance] : then.accounts) declared_.insert(account);
    books_[event.record] = std::move(then);
  }
  if (event.partial) {
    // Only the authors it touched are known: a record the books do not hold
    // opens with them, and the others are brought to what the records hold
    // by the next event that knows them (or by the records now).
    if (!books_.contains(event.record))
      Reconcile(event.record, BalancesOf(event.record, event.before), event.date, "");
  } else if (!created) {
    Reconcile(event.record, BalancesOf(event.record, event.before), event.date,
              "balances changed outside the program");
  } else if (books_.contains(event.record)) {
    // A record made anew under a name the books hold: what was owed before
    // is gone with the old file.
    Reconcile(event.record, Balances{}, event.date, "the record was made anew");
  }
  const Balances& before = books_[event.record];
  Balances after;
  if (event.partial) {
    // The accounts as the books hold them, the touched authors' moved.
    const Balances gone = BalancesOf(event.record, event.before), come = BalancesOf(event.record, event.after);
    Balances moved = before;
    for (const auto& [account, balance] : gone.accounts) moved.Add(account, -balance);
    for (const auto& [account, balance] : come.accounts) moved.Add(account, balance);
    // An author's account that the edit emptied and no author has now is closed.
    for (const auto& [account, balance] : moved.accounts)
      if (!balance.IsZero() || !gone.index.contains(account) || come.index.contains(account)) after.Add(account, balance);
  } else {
    after = BalancesOf(event.record, event.after);
  }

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
      if (!owed.IsZero()) postings.push_back(Plain(Own(AdjustmentAccount), -owed));
      counter = -owed;
      break;
    case LedgerEvent::Kind::Sale: {
      description = (event.undoes.empty() ? "Sale " : "Undo of import " + EscapedText(event.undoes) + ", ") + shown +
                    ": " + event.pieces + " pieces at " + event.price + " Kc";
      const Haler expense = Haler::RoundedExtended(moved);
      postings.push_back(Plain(Own(RoyaltiesExpense) + ":" + Part(event.record), expense));
      counter = expense;
      break;
    }
    case LedgerEvent::Kind::Edit:
      if (Changes(before, after, false).empty()) {
        // No account changes (a price, a share, a product's name): a note.
        Write("\n; " + date + (code_.empty() ? "" : " (" + code_ + ")") + " Edit " + shown + ": " + event.edit +
              " (no money moved)\n");
        books_[event.record] = after;
        return;
      }
      description = "Edit " + shown + ": " + event.edit;
      break;
    case LedgerEvent::Kind::Payout: {
      description = "Payout " + shown;
      if (!event.statement.empty()) comments.push_back("statement " + ShownFileName(event.statement));
      postings.push_back(Plain(Own(CashAccount), -event.paid));
      postings.push_back(Plain(Own(PostageAccount), -event.postage));
      // What the balances lost beyond what was paid and kept: the part below
      // a whole crown, rounded once for the whole payout.
      const Haler forfeited = Haler::RoundedExtended(-moved) - event.paid - event.postage;
      if (!forfeited.IsZero()) postings.push_back(Plain(Own(ForfeitedAccount), -forfeited));
      counter = -event.paid - event.postage - forfeited;
      break;
    }
  }
  const Haler rounding = -(owed + counter);
  if (!rounding.IsZero()) postings.push_back(Plain(Own(RoundingAccount), rounding));
  Transaction(date, description, comments, postings);
  books_[event.record] = after;
}

void LedgerBooks::Current(std::string_view record, const std::vector<LedgerBlock>& blocks) {
  current_.insert(std::string(record));
  code_ = lastCode_;
  if (continuing_ && !touched_.contains(std::string(record))) return;  // as the earlier books left it
  Reconcile(record, BalancesOf(record, blocks), exportDate_, "balances changed outside the program");
}

void LedgerBooks::Unreadable(std::string_view record) { current_.insert(std::string(record)); }

void LedgerBooks::End() {
  code_ = lastCode_;
  for (auto& [record, balances] : books_) {
    if (current_.contains(record) || (continuing_ && !touched_.contains(record))) continue;
    Reconcile(record, Balances{}, exportDate_, "the record is no longer in DISKY/");
  }
  std::string text = "\n";
  if (style_ == BooksStyle::Beancount && !continuing_) {
    // The books' own accounts are opened once, in the first books, whether
    // they are used yet or not: books that continue them may use them.
    const std::string first = firstDate_.empty() ? exportDate_ : firstDate_;
    for (const char* own : {RoyaltiesExpense, CashAccount, PostageAccount, ForfeitedAccount, RoundingAccount,
                            OpeningAccount, AdjustmentAccount}) {
      const std::string account = Own(own);
      accounts_.erase(account);
      text += first + " open " + account + "\n";
    }
  }
  for (const std::string& account : accounts_) {
    if (declared_.contains(account)) continue;
    if (style_ == BooksStyle::Ledger)
      text += "account " + account + "\n";
    else if (account.rfind(Own(RoyaltiesOwed), 0) == 0 || account.rfind(Own(RoyaltiesExpense), 0) == 0)
      text += firstUse_[account] + " open " + account + "\n";
    if (text.size() > 1 << 16) {
      sink_(text);
      text.clear();
    }
  }
  sink_(text);
}
