#include "commands/author_books.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "commands/record_edit.h"

namespace {

// Kc kept back from the price of every piece sold, before the shares.
constexpr int64_t PieceCost = 20;

}  // namespace

StatementTotals AuthorStatement::Totals() const {
  StatementTotals t;
  for (const RecordAccount& r : records) {
    t.opening += r.opening;
    t.closing += r.closing;
    for (const StatementLine& l : r.lines) {
      t.credited += l.credit;
      t.paid += l.paid;
      t.postage += l.postage;
      t.forfeited += l.forfeited;
      t.moved += l.moved;
    }
  }
  return t;
}

AuthorBooks::AuthorBooks(std::string from, std::string to, const std::set<std::string>* wanted)
    : from_(std::move(from)), to_(std::move(to)), wanted_(wanted) {}

void AuthorBooks::Add(Sums& sums, const std::string& name, const Real6& share, const Real6& balance) const {
  if (!Wanted(name)) return;
  auto [it, added] = sums.try_emplace(name);
  it->second.exact += balance.Value();
  it->second.rounded += Haler::Rounded(balance);
  if (added) it->second.share = share;
}

RecordAccount& AuthorBooks::Account(const std::string& record, RecordState& state, const std::string& author) {
  if (auto known = state.accounts.find(author); known != state.accounts.end())
    return authors_.find(author)->second.records[known->second];
  AuthorStatement& statement = authors_[author];
  auto [it, added] = state.accounts.try_emplace(author, statement.records.size());
  if (added) {
    statement.author = author;
    RecordAccount account;
    account.record = record;
    statement.records.push_back(std::move(account));
  }
  return statement.records[it->second];
}

void AuthorBooks::Open(const std::string& record, RecordState& state) {
  if (state.opened) return;
  state.opened = true;
  for (const auto& [name, sum] : state.sums) {
    RecordAccount& a = Account(record, state, name);
    a.opening = sum.rounded;
    a.openingExact = sum.exact;
  }
}

void AuthorBooks::Reconcile(const std::string& record, RecordState& state, const Sums& found, const std::string& date,
                            const std::string& time, StatementLine::Kind kind) {
  auto line = [&](const std::string& name, long double change) {
    StatementLine l;
    l.kind = kind;
    l.date = date;
    l.time = time;
    l.moved = change;
    Account(record, state, name).lines.push_back(std::move(l));
  };
  for (const auto& [name, sum] : found) {
    auto it = state.sums.find(name);
    const long double was = it == state.sums.end() ? 0 : it->second.exact;
    if (sum.exact != was) line(name, sum.exact - was);
  }
  for (const auto& [name, sum] : state.sums)
    if (!found.contains(name) && sum.exact != 0) line(name, -sum.exact);
}

void AuthorBooks::Event(const JournalEvent& e) {
  if (e.kind == JournalEvent::Kind::Recovery) return;
  if (!to_.empty() && e.date > to_) return;
  RecordState& state = records_[e.record];
  const bool inPeriod = from_.empty() || e.date >= from_;

  Sums before, after;
  for (const JournalEventAuthor& a : e.authors) {
    if (e.kind == JournalEvent::Kind::Edit) {
      if (a.hasBefore) Add(before, NameBeforeEdit(e, a.name), a.share, a.before);
      if (a.hasAfter) Add(after, a.name, a.share, a.after);
      continue;
    }
    if (e.kind != JournalEvent::Kind::Create) Add(before, a.name, a.share, a.before);
    Add(after, a.name, a.share, a.after);
  }
  if (!e.project.empty()) state.product = e.project;
  if (e.kind == JournalEvent::Kind::Edit && e.edit == "rename")
    for (const auto& [key, value] : e.fields)
      if (key == "project-after") state.product = value;

  if (inPeriod) {
    Open(e.record, state);
    if (e.kind == JournalEvent::Kind::Create) {
      if (state.known) Reconcile(e.record, state, Sums{}, e.date, e.time, StatementLine::Kind::MadeAnew);
    } else if (!state.known) {
      // Balances the journal sees here for the first time: carried from before it.
      for (const auto& [name, sum] : before) {
        RecordAccount& a = Account(e.record, state, name);
        a.opening = sum.rounded;
        a.openingExact = sum.exact;
        a.carried = true;
        a.carriedDate = e.date;
      }
    } else {
      Reconcile(e.record, state, before, e.date, e.time, StatementLine::Kind::ByHand);
    }
    Lines(e, state, before, after);
  }
  state.known = true;
  state.sums = std::move(after);
}

void AuthorBooks::Lines(const JournalEvent& e, RecordState& state, const Sums& before, const Sums& after) {
  StatementLine l;
  l.date = e.date;
  l.time = e.time;
  switch (e.kind) {
    case JournalEvent::Kind::Create:
      l.kind = StatementLine::Kind::Created;
      for (const auto& [name, sum] : after) {
        l.share = sum.share;
        l.moved = sum.exact;
        Account(e.record, state, name).lines.push_back(l);
      }
      return;
    case JournalEvent::Kind::Sale: {
      l.kind = StatementLine::Kind::Sale;
      l.pieces = e.pieces;
      int64_t price = 0;
      std::from_chars(e.price.data(), e.price.data() + e.price.size(), price);
      l.netPrice = price - PieceCost;
      // One line for each of the author's places in the record.
      for (const JournalEventAuthor& a : e.authors) {
        if (!Wanted(a.name)) continue;
        l.share = a.share;
        l.credit = a.after.Value() - a.before.Value();
        Account(e.record, state, a.name).lines.push_back(l);
      }
      return;
    }
    case JournalEvent::Kind::Payout:
      l.kind = StatementLine::Kind::Payout;
      l.statement = e.statement;
      for (const JournalEventAuthor& a : e.authors) {
        if (!Wanted(a.name)) continue;
        l.paid = a.paid;
        l.postage = a.postage;
        l.forfeited = a.before.Value() - a.after.Value() - static_cast<long double>(a.paid + a.postage);
        Account(e.record, state, a.name).lines.push_back(l);
      }
      return;
    case JournalEvent::Kind::Edit: {
      l.kind = StatementLine::Kind::Edit;
      l.note = EditInWords(e);
      std::set<std::string> named;
      for (const auto& [key, value] : e.fields)
        if (key == "name" || key == "name-before" || key == "name-after" || key == "to") named.insert(value);
      auto touched = [&](const std::string& name) { return named.contains(name) || e.edit == "set-price"; };
      for (const auto& [name, sum] : after) {
        auto it = before.find(name);
        const long double was = it == before.end() ? 0 : it->second.exact;
        if (sum.exact == was && !touched(name)) continue;
        l.share = sum.share;
        l.moved = sum.exact - was;
        Account(e.record, state, name).lines.push_back(l);
      }
      for (const auto& [name, sum] : before) {
        if (after.contains(name) || (sum.exact == 0 && !touched(name))) continue;
        l.share = sum.share;
        l.moved = -sum.exact;
        Account(e.record, state, name).lines.push_back(l);
      }
      return;
    }
    case JournalEvent::Kind::Recovery: return;
  }
}

void AuthorBooks::Current(const std::string& record, const std::string& product,
                          const std::vector<CurrentAuthor>& authors, const std::string& today) {
  RecordState& state = records_[record];
  state.current = true;
  state.product = product;
  Sums found;
  for (const CurrentAuthor& a : authors) Add(found, a.name, a.share, a.balance);
  Open(record, state);
  if (!state.known) {
    for (const auto& [name, sum] : found) {
      RecordAccount& a = Account(record, state, name);
      a.opening = sum.rounded;
      a.openingExact = sum.exact;
      a.carried = true;
      a.carriedDate = today;
    }
  } else {
    Reconcile(record, state, found, today, "", StatementLine::Kind::ByHand);
    for (const auto& [name, sum] : found) Account(record, state, name);
  }
  state.known = true;
  state.sums = std::move(found);
}

void AuthorBooks::Unreadable(const std::string& record) { records_[record].current = true; }

std::map<std::string, AuthorStatement> AuthorBooks::Finish(const std::optional<std::string>& today) {
  for (auto& [record, state] : records_) {
    Open(record, state);
    if (today && !state.current) {
      Reconcile(record, state, Sums{}, *today, "", StatementLine::Kind::Gone);
      state.sums.clear();
    }
    for (const auto& [author, index] : state.accounts) {
      RecordAccount& a = authors_[author].records[index];
      a.product = state.product;
      auto it = state.sums.find(author);
      a.current = it != state.sums.end();
      if (a.current) {
        a.closing = it->second.rounded;
        a.closingExact = it->second.exact;
        a.share = it->second.share;
      }
    }
  }
  for (auto& [author, statement] : authors_)
    std::sort(statement.records.begin(), statement.records.end(),
              [](const RecordAccount& a, const RecordAccount& b) { return a.record < b.record; });
  return std::move(authors_);
}
