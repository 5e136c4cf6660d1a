/*
 * Replays the journal's events, oldest first, into an account for each author and record, and
 * hands the accounts out as statements. Event and Current turn a list of authors into Sums,
 * compare these with the sums the record's state holds, write the differences as lines and then
 * replace the state's sums. Sums have to go through Settle before Find or Moved, which search them
 * as sorted by name. Finish comes last: it sets the closing balances, then sorts the records and
 * moves authors_ out, after which the places kept in records_ no longer hold.
 */
#include "commands/author_books.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "commands/record_edit.h"
#include "numbers/money.h"

StatementTotals AuthorStatement::Totals() const {
  StatementTotals t;
  for (const RecordAccount& r : records) {
    t.opening += r.opening;
    t.closing += r.closing;
    for (const StatementLine& l : r.lines) {
      t.credited += l.Credit();
      t.paid += l.paid;
      t.postage += l.postage;
      t.forfeited += l.Forfeited();
      t.moved += l.Moved();
    }
  }
  return t;
}

// wanted is kept as a pointer, so the set has to outlive this object.
AuthorBooks::AuthorBooks(std::string from, std::string to, const std::set<std::string>* wanted)
    : from_(std::move(from)), to_(std::move(to)), wanted_(wanted) {}

void AuthorBooks::Add(Sums& sums, const std::string& name, const Real6& share, const Real6& balance) const {
  if (!Wanted(name)) return;
  Sum& sum = sums.emplace_back();
  sum.name = name;
  sum.exact = balance.Value();
  // Rounded for each place, before Settle adds the places up: two places of 0.004 come to 0.00
  // here and to 0.008 in exact.
  sum.rounded = Haler::Rounded(balance);
  sum.share = share;
}

void AuthorBooks::Settle(Sums& sums) {
  // Stable: an author's places stay in the record's order, added in it, and
  // the share kept is that of the first.
  std::stable_sort(sums.begin(), sums.end(), [](const Sum& a, const Sum& b) { return a.name < b.name; });
  size_t kept = 0;
  for (size_t i = 0; i < sums.size(); ++i) {
    // kept is the count of joined sums, the last one at kept - 1. For A, A, B the second A is
    // added into slot 0, then B moves from 2 to slot 1 and kept ends as 2. A sum already in its
    // slot is not moved onto itself.
    if (kept > 0 && sums[kept - 1].name == sums[i].name) {
      sums[kept - 1].exact += sums[i].exact;
      sums[kept - 1].rounded += sums[i].rounded;
    } else if (kept++ != i) {
      sums[kept - 1] = std::move(sums[i]);
    }
  }
  sums.resize(kept);
}

const AuthorBooks::Sum* AuthorBooks::Find(const Sums& sums, const std::string& name) {
  auto it = std::lower_bound(sums.begin(), sums.end(), name, [](const Sum& s, const std::string& n) { return s.name < n; });
  return it != sums.end() && it->name == name ? &*it : nullptr;
}

RecordAccount& AuthorBooks::Account(const std::string& record, RecordState& state, const std::string& author) {
  auto [it, added] = state.accounts.try_emplace(author);
  if (added) {
    AuthorStatement& statement = authors_[author];
    statement.author = author;
    // The map does not move its statements as it grows, so a pointer to one holds. The vector of
    // records can move, so the place keeps an index, and the reference returned lasts only until
    // the author's next account is added.
    it->second = {&statement, statement.records.size()};
    RecordAccount account;
    account.record = record;
    statement.records.push_back(std::move(account));
  }
  return it->second.statement->records[it->second.index];
}

void AuthorBooks::Open(const std::string& record, RecordState& state) {
  // Has to run before the state's sums are replaced: the first event within the period then opens
  // the accounts with the balances from before it.
  if (state.opened) return;
  state.opened = true;
  for (const Sum& sum : state.sums) {
    RecordAccount& a = Account(record, state, sum.name);
    a.opening = sum.rounded;
    a.openingExact = sum.exact;
  }
}

void AuthorBooks::Reconcile(const std::string& record, RecordState& state, const Sums& found, const std::string& date,
                            StatementLine::Kind kind) {
  auto line = [&](const std::string& name, long double change) {
    StatementLine l;
    l.kind = kind;
    l.date = date;
    l.amount = change;
    Account(record, state, name).lines.push_back(std::move(l));
  };
  // The comparison is exact, so a change of less than a haler gets a line too. With 100 known and
  // 80 found the line is -20. The state's sums stay as they are; the caller replaces them.
  for (const Sum& sum : found) {
    const Sum* known = Find(state.sums, sum.name);
    const long double was = known == nullptr ? 0 : known->exact;
    if (sum.exact != was) line(sum.name, sum.exact - was);
  }
  for (const Sum& sum : state.sums)
    if (Find(found, sum.name) == nullptr && sum.exact != 0) line(sum.name, -sum.exact);
}

AuthorBooks::Sums AuthorBooks::Moved(const Sums& known, const Sums& before, const Sums& after) {
  Sums moved = known;
  auto at = [&](const std::string& name) {
    auto it = std::lower_bound(moved.begin(), moved.end(), name, [](const Sum& s, const std::string& n) { return s.name < n; });
    if (it == moved.end() || it->name != name) it = moved.insert(it, Sum{name, 0, Haler{}, Real6{}});
    return it;
  };
  // With A 50 and B 30 known, an edit of A from 50 to 70 gives A 70 and leaves B at 30.
  for (const Sum& sum : before) {
    auto it = at(sum.name);
    it->exact -= sum.exact;
    it->rounded -= sum.rounded;
  }
  for (const Sum& sum : after) {
    auto it = at(sum.name);
    it->exact += sum.exact;
    it->rounded += sum.rounded;
    it->share = sum.share;
  }
  // An author the edit removed is no longer one of the record's.
  std::erase_if(moved, [&](const Sum& sum) {
    // An author left with a difference between the known balance and the edit's before stays, so
    // that the amount is not lost.
    return sum.exact == 0 && sum.rounded.IsZero() && Find(before, sum.name) != nullptr && Find(after, sum.name) == nullptr;
  });
  return moved;
}

void AuthorBooks::Event(const JournalEvent& given) {
  const JournalEvent& e = edits_.Whole(given);
  if (e.kind == JournalEvent::Kind::Recovery) return;
  if (!to_.empty() && e.date > to_) return;
  RecordState& state = records_[e.record];
  // Dates are YYYY-MM-DD, so comparing text compares days. An event before the period writes no
  // lines but still updates the sums, which become the opening.
  const bool inPeriod = from_.empty() || e.date >= from_;

  Sums& before = before_;
  Sums& after = after_;
  before.clear();
  after.clear();
  for (const JournalEventAuthor& a : e.authors) {
    if (e.kind == JournalEvent::Kind::Edit) {
      // The balance before is filed under the name of that time, so a changed name shows as one
      // author's balance leaving and another's arriving.
      if (a.hasBefore) Add(before, NameBeforeEdit(e, a.name), a.share, a.before);
      if (a.hasAfter) Add(after, a.name, a.share, a.after);
      continue;
    }
    if (e.kind != JournalEvent::Kind::Create) Add(before, a.name, a.share, a.before);
    Add(after, a.name, a.share, a.after);
  }
  Settle(before);
  Settle(after);
  if (e.Partial() && state.known) {
    // An edit of the authors it touched whose record's other authors the
    // journal did not know: they stay as last seen.
    Sums moved = Moved(state.sums, before, after);
    // before now equals the state's sums, so Reconcile finds no change by hand and Lines sees a
    // difference only for the touched authors.
    before = state.sums;
    after = std::move(moved);
  }
  if (!e.project.empty()) state.product = e.project;
  if (e.kind == JournalEvent::Kind::Edit && e.edit == "rename")
    for (const auto& [key, value] : e.fields)
      if (key == "project-after") state.product = value;

  if (inPeriod) {
    Open(e.record, state);
    if (e.kind == JournalEvent::Kind::Create) {
      // The old balances are written off against empty sums: an old 40 gives a line of -40, and
      // Lines then adds the new balance as Created.
      if (state.known) Reconcile(e.record, state, Sums{}, e.date, StatementLine::Kind::MadeAnew);
    } else if (!state.known) {
      // Balances the journal sees here for the first time: carried from before it.
      for (const Sum& sum : before) {
        RecordAccount& a = Account(e.record, state, sum.name);
        a.opening = sum.rounded;
        a.openingExact = sum.exact;
        a.carried = true;
        a.carriedDate = e.date;
      }
    } else {
      Reconcile(e.record, state, before, e.date, StatementLine::Kind::ByHand);
    }
    Lines(e, state, before, after);
  }
  state.known = true;
  // The record's sums become the event's after; its old room serves the next event.
  state.sums.swap(after);
}

void AuthorBooks::Lines(const JournalEvent& e, RecordState& state, const Sums& before, const Sums& after) {
  StatementLine l;
  l.date = e.date;
  switch (e.kind) {
    case JournalEvent::Kind::Create:
      l.kind = StatementLine::Kind::Created;
      for (const Sum& sum : after) {
        l.share = sum.share;
        l.amount = sum.exact;
        Account(e.record, state, sum.name).lines.push_back(l);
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
        l.amount = a.after.Value() - a.before.Value();
        Account(e.record, state, a.name).lines.push_back(l);
      }
      return;
    }
    case JournalEvent::Kind::Payout:
      l.kind = StatementLine::Kind::Payout;
      l.words = e.statement;
      for (const JournalEventAuthor& a : e.authors) {
        if (!Wanted(a.name)) continue;
        l.paid = a.paid;
        l.postage = a.postage;
        // What left the balance beyond the money paid: 1250.40 before, 0 after, 1200 paid and 50
        // postage leave 0.40.
        l.amount = a.before.Value() - a.after.Value() - static_cast<long double>(a.paid + a.postage);
        Account(e.record, state, a.name).lines.push_back(l);
      }
      return;
    case JournalEvent::Kind::Edit: {
      l.kind = StatementLine::Kind::Edit;
      l.words = EditInWords(e);
      std::set<std::string> named;
      for (const auto& [key, value] : e.fields)
        if (key == "name" || key == "name-before" || key == "name-after" || key == "to") named.insert(value);
      // Authors the edit's fields name get a line even when the balance did not change, and a
      // set-price gives one to each author.
      auto touched = [&](const std::string& name) { return named.contains(name) || e.edit == "set-price"; };
      for (const Sum& sum : after) {
        const Sum* was = Find(before, sum.name);
        const long double exactBefore = was == nullptr ? 0 : was->exact;
        if (sum.exact == exactBefore && !touched(sum.name)) continue;
        l.share = sum.share;
        l.amount = sum.exact - exactBefore;
        Account(e.record, state, sum.name).lines.push_back(l);
      }
      for (const Sum& sum : before) {
        if (Find(after, sum.name) != nullptr || (sum.exact == 0 && !touched(sum.name))) continue;
        l.share = sum.share;
        l.amount = -sum.exact;
        Account(e.record, state, sum.name).lines.push_back(l);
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
  Settle(found);
  Open(record, state);
  if (!state.known) {
    // There is nothing to compare with, so what is found becomes the opening and no line is
    // written.
    for (const Sum& sum : found) {
      RecordAccount& a = Account(record, state, sum.name);
      a.opening = sum.rounded;
      a.openingExact = sum.exact;
      a.carried = true;
      a.carriedDate = today;
    }
  } else {
    Reconcile(record, state, found, today, StatementLine::Kind::ByHand);
    // A new author found with 0 gets no line from Reconcile; this still makes the account, which
    // Finish then closes.
    for (const Sum& sum : found) Account(record, state, sum.name);
  }
  state.known = true;
  state.sums = std::move(found);
}

// Marked current, or Finish would close the record at 0.
void AuthorBooks::Unreadable(const std::string& record) { records_[record].current = true; }

std::map<std::string, AuthorStatement> AuthorBooks::Finish(const std::optional<std::string>& today) {
  for (auto& [record, state] : records_) {
    // Records with no event within the period and no call of Current get their accounts here.
    Open(record, state);
    if (today && !state.current) {
      Reconcile(record, state, Sums{}, *today, StatementLine::Kind::Gone);
      state.sums.clear();
    }
    for (const auto& [author, place] : state.accounts) {
      RecordAccount& a = place.statement->records[place.index];
      a.product = state.product;
      const Sum* sum = Find(state.sums, author);
      a.current = sum != nullptr;
      if (a.current) {
        a.closing = sum->rounded;
        a.closingExact = sum->exact;
        a.share = sum->share;
      }
    }
  }
  for (auto& [author, statement] : authors_)
    std::sort(statement.records.begin(), statement.records.end(),
              [](const RecordAccount& a, const RecordAccount& b) { return a.record < b.record; });
  return std::move(authors_);
}
