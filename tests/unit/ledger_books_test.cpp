/*
 * Feeds hand-made and random royalty histories to LedgerBooks and checks the text it writes,
 * against one expected text and through a small reader that adds up the accounts. LedgerName is
 * tested first, because account names are built from it and two authors mapped to one name would
 * have their sums merged. The books are driven in a fixed order: Begin, the Events as they
 * happened, Current for the records as they stand now, then End. The output gathers in a string
 * that is read after End.
 */
#include "commands/ledger_books.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

Real6 Stored(long double x) { return *TryToReal6(x); }

std::vector<LedgerBlock> Blocks(std::initializer_list<std::pair<const char*, long double>> list) {
  std::vector<LedgerBlock> blocks;
  for (const auto& [name, balance] : list) blocks.push_back({name, Stored(balance)});
  return blocks;
}

// The sink holds this, so a Books must stay where it was made: a copy would go on writing into the
// first one's text. text is declared before books so that it exists first and is destroyed last.
struct Books {
  std::string text;
  LedgerBooks books{[this](std::string_view t) { text += t; }, "2026-12-31"};
};

// Blanks are mapped at the ends of a name and after another blank, as two blanks end an account
// name in the ledger format: the second blank in "Eva  Mala" becomes ␣, while the one in "Jan
// Novak" stays. Letters are read as code page 437, so \x9A gives Ü.
TEST(LedgerName, ReservedCharactersAndBlanks) {
  struct Case {
    std::string raw;
    const char* mapped;
  } cases[] = {
      {"Jan Novak", "Jan Novak"},
      {"Novak: Jan", "Novak： Jan"},
      {"a;b", "a；b"},
      {" Eva", "␣Eva"},
      {"Eva ", "Eva␣"},
      {"Eva  Mala", "Eva ␣Mala"},
      {"Eva\xFFMala", "Eva⍽Mala"},
      {std::string("a\0b", 3), "a␀b"},
      {"", "⟨no name⟩"},
      {"(Jr) [x] *!#", "(Jr) [x] *!#"},
      {"\x9A\x81\t", "Üü○"},
  };
  for (const Case& c : cases) EXPECT_EQ(LedgerName(c.raw), c.mapped) << c.raw;
}

TEST(LedgerName, NoTwoNamesShareOne) {
  // Every name of up to four characters over the bytes that are mapped, and
  // their neighbours in the code page.
  const std::string alphabet("\0 :;\xFF" "a\x9A", 7);
  // The alphabet is given its length because it starts with a NUL, which would otherwise end it at
  // once. Its 7 bytes make 1 + 7 + 49 + 343 + 2401 = 2801 names.
  std::set<std::string> seen;
  std::vector<std::string> names{""};
  for (size_t length = 1; length <= 4; ++length) {
    std::vector<std::string> longer;
    for (const std::string& n : names)
      if (n.size() == length - 1)
        for (char c : alphabet) longer.push_back(n + c);
    names.insert(names.end(), longer.begin(), longer.end());
  }
  for (const std::string& n : names) {
    const std::string mapped = LedgerName(n);
    EXPECT_TRUE(seen.insert(mapped).second) << "two names give " << mapped;
    EXPECT_EQ(mapped.find("  "), std::string::npos);
    EXPECT_NE(mapped.front(), ' ');
    EXPECT_NE(mapped.back(), ' ');
    EXPECT_EQ(mapped.find(':'), std::string::npos);
    EXPECT_EQ(mapped.find(';'), std::string::npos);
  }
}

TEST(LedgerBooks, SaleAndPayoutOfTheWorkedExample) {
  Books b;
  b.books.Begin("The royalty accounts");
  LedgerEvent created;
  created.date = "2026-12-23";
  created.time = "10:00:00";
  created.record = "ATLAS";
  created.after = Blocks({{"Autor Jedna", 0}, {"Autor Dva", 0}});
  b.books.Event(created);

  LedgerEvent sale;
  sale.kind = LedgerEvent::Kind::Sale;
  sale.date = "2026-12-23";
  sale.time = "13:05:09";
  sale.record = "ATLAS";
  sale.pieces = "2";
  sale.price = "150";
  sale.before = created.after;
  // The credits are 25 % and 33.333 % of 260. The share is stored before it is multiplied and the
  // product is stored again, so the balance is the 86.6658 a record would hold; the books show it
  // as 86.67.
  sale.after = {{"Autor Jedna", Stored(65)}, {"Autor Dva", Stored(Stored(33.333L).Value() / 100 * 260)}};
  b.books.Event(sale);

  LedgerEvent payout;
  payout.kind = LedgerEvent::Kind::Payout;
  payout.date = "2026-12-24";
  payout.time = "09:07:03";
  payout.record = "ATLAS";
  payout.statement = "2026-12-24T08-07-03Z-001 ATLAS.txt";
  payout.before = sale.after;
  payout.after = Blocks({{"Autor Jedna", 0}, {"Autor Dva", 0}});
  // Of the 65.00 + 86.67 = 151.67 owed, 131 is paid and 20 kept as postage. The event does not
  // state the remaining 0.67: the books must work it out and post it as income:forfeited.
  payout.paid = Haler::Crowns(55 + 76);
  payout.postage = Haler::Crowns(20);
  b.books.Event(payout);
  b.books.Current("ATLAS", payout.after);
  b.books.End();

  // What an author is owed is a liability, so it has the opposite sign of the record's balance: 65
  // becomes -65.00. The amount after the equals sign is the balance the posting leaves.
  EXPECT_EQ(b.text, R"(; The royalty accounts

commodity CZK
    format 1000.00 CZK

2026-12-23 Created DISKY/ATLAS
    ; at 10:00:00
    liabilities:royalties:Autor Jedna:ATLAS               0.00 CZK = 0.00 CZK
    liabilities:royalties:Autor Dva:ATLAS                 0.00 CZK = 0.00 CZK

2026-12-23 Sale DISKY/ATLAS: 2 pieces at 150 Kc
    ; at 13:05:09
    liabilities:royalties:Autor Jedna:ATLAS             -65.00 CZK = -65.00 CZK
    liabilities:royalties:Autor Dva:ATLAS               -86.67 CZK = -86.67 CZK
    expenses:royalties:ATLAS                            151.67 CZK

2026-12-24 Payout DISKY/ATLAS
    ; at 09:07:03
    ; statement 2026-12-24T08-07-03Z-001 ATLAS.txt
    liabilities:royalties:Autor Jedna:ATLAS              65.00 CZK = 0.00 CZK
    liabilities:royalties:Autor Dva:ATLAS                86.67 CZK = 0.00 CZK
    assets:cash                                        -131.00 CZK
    income:postage                                      -20.00 CZK
    income:forfeited                                     -0.67 CZK

account assets:cash
account expenses:royalties:ATLAS
account income:forfeited
account income:postage
account liabilities:royalties:Autor Dva:ATLAS
account liabilities:royalties:Autor Jedna:ATLAS
)");
}

// A reader of the books just good enough to check them: every transaction
// balances, every assertion holds, and what each account sums to at the end.
std::map<std::string, std::string> CheckedSums(const std::string& text) {
  std::map<std::string, Haler> sums;
  std::istringstream in(text);
  std::string line;
  Haler transaction;
  bool open = false;
  auto amount = [](const std::string& t) {
    // "-12.34 CZK"
    const bool negative = t[0] == '-';
    // For "-12.34 CZK" this leaves "12.34". The sign is put back at the end, so that -0.67 keeps
    // it although its whole part is 0.
    const std::string digits = t.substr(negative ? 1 : 0, t.find(' ') - (negative ? 1 : 0));
    const size_t point = digits.find('.');
    Haler h;
    for (char c : digits.substr(0, point)) {
      Haler ten;
      for (int i = 0; i < 10; ++i) ten += h;
      h = ten + Haler::Crowns(c - '0');
    }
    h += Haler::Units(std::stoi(digits.substr(point + 1)));
    return negative ? -h : h;
  };
  // Runs at the next header, since blank lines do not end a transaction here, and once more after
  // the loop for the last one.
  auto close = [&] {
    if (open) {
      EXPECT_TRUE(transaction.IsZero()) << "a transaction does not balance: " << transaction.Text();
    }
    transaction = Haler{};
  };
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == ';' || line.rfind("account ", 0) == 0 || line.rfind("commodity", 0) == 0 ||
        line.rfind("    format", 0) == 0)
      continue;
    if (line[0] != ' ') {
      close();
      open = true;
      continue;
    }
    if (line.rfind("    ;", 0) == 0) continue;
    // An account name may hold single blanks, so it runs up to the first pair of blanks.
    const size_t gap = line.find("  ", 4);
    const std::string account = line.substr(4, gap - 4);
    std::string rest = line.substr(line.find_first_not_of(' ', gap));
    const size_t equals = rest.find(" = ");
    const Haler posted = amount(rest.substr(0, equals));
    sums[account] += posted;
    transaction += posted;
    if (equals != std::string::npos) {
      EXPECT_EQ(sums[account], amount(rest.substr(equals + 3))) << "assertion fails: " << line;
    }
  }
  close();
  std::map<std::string, std::string> texts;
  for (const auto& [account, sum] : sums) texts[account] = sum.Text();
  return texts;
}

TEST(LedgerBooks, RandomHistoriesBalanceAndEndAtTheRecords) {
  std::mt19937_64 random(7);
  // With Jan Novak listed twice, a record often gets two blocks of one name, whose balances then
  // share one account.
  const char* names[] = {"Jan Novak", "Eva: Mala", "Eva  Mala", "", "Jan Novak"};
  for (int round = 0; round < 40; ++round) {
    Books b;
    b.books.Begin("random");
    std::map<std::string, std::vector<LedgerBlock>> records;  // as they are now
    std::uniform_real_distribution<double> unit(0, 1);
    int day = 10;
    for (int step = 0; step < 60; ++step) {
      const std::string record = std::string("R") + static_cast<char>('A' + random() % 4);
      LedgerEvent e;
      e.record = record;
      // Now and then the clock goes back a day.
      day += static_cast<int>(random() % 3) - (random() % 7 == 0 ? 3 : 0);
      if (day < 10) day = 10;
      char date[32];
      std::snprintf(date, sizeof date, "2026-%02d-%02d", 1 + day / 28, 1 + day % 28);
      e.date = date;
      e.time = "12:00:00";
      auto it = records.find(record);
      if (it == records.end() || random() % 10 == 0) {
        // Made by hand before the journal saw it, or made anew.
        std::vector<LedgerBlock> blocks;
        for (size_t i = 0, n = 1 + random() % 4; i < n; ++i)
          blocks.push_back({names[random() % 5], Stored(unit(random) * 1000 - 100)});
        // Half of these records come with a creation event at zero balances. The others are put in
        // place silently, so the books learn of them from the before of the sale or payout made
        // later in this step.
        if (random() % 2) {
          e.after = blocks;
          for (LedgerBlock& block : e.after) block.balance = Real6{};
          records[record] = e.after;
          b.books.Event(e);
          continue;
        }
        records[record] = blocks;
        it = records.find(record);
      }
      if (random() % 8 == 0) {
        // Changed by hand: a balance and a name.
        it->second[0].balance = Stored(unit(random) * 500);
        it->second.back().name = names[random() % 5];
      }
      // before is taken after the hand change, so it can differ from what the last event left, and
      // the books must bridge the gap themselves.
      e.before = it->second;
      e.after = e.before;
      if (random() % 3) {
        e.kind = LedgerEvent::Kind::Sale;
        const int64_t pieces = static_cast<int64_t>(random() % 50) - 5;
        e.pieces = std::to_string(pieces);
        e.price = "150";
        for (LedgerBlock& block : e.after)
          block.balance = Stored(unit(random) * 0.33L * static_cast<long double>(pieces * 130) + block.balance.Value());
      } else {
        e.kind = LedgerEvent::Kind::Payout;
        for (LedgerBlock& block : e.after) {
          const long double v = block.balance.Value();
          // The cast drops the fraction: 86.67 gives 86, of which 76 is paid and 10 is postage,
          // leaving 0.67 to forfeit. Below 10 whole crowns, negative balances included, nothing is
          // paid and the balance becomes 10.
          const int64_t whole = static_cast<int64_t>(v);
          if (whole < 10) {
            block.balance = Stored(10);
            e.postage += Haler::Crowns(10);
          } else {
            block.balance = Real6{};
            e.paid += Haler::Crowns(whole - 10);
            e.postage += Haler::Crowns(10);
          }
        }
      }
      it->second = e.after;
      b.books.Event(e);
    }
    // Hand changes after the last event, and a record the journal never saw.
    records["RZ"] = Blocks({{"Jan Novak", 12.345L}});
    // An emptied RA gets no Current call, so End has to bring its accounts to zero.
    records["RA"].clear();
    for (const auto& [record, blocks] : records)
      if (!blocks.empty()) b.books.Current(record, blocks);
    b.books.End();

    std::map<std::string, Haler> expected;
    for (const auto& [record, blocks] : records)
      for (const LedgerBlock& block : blocks)
        expected["liabilities:royalties:" + LedgerName(block.name) + ":" + record] -= Haler::Rounded(block.balance);
    const std::map<std::string, std::string> sums = CheckedSums(b.text);
    // An account that no block of the records maps to any more must end at 0.00.
    for (const auto& [account, sum] : sums) {
      if (account.rfind("liabilities:", 0) != 0) continue;
      auto e = expected.find(account);
      EXPECT_EQ(sum, e == expected.end() ? "0.00" : e->second.Text()) << account;
    }
    for (const auto& [account, sum] : expected)
      EXPECT_TRUE(sums.contains(account)) << "not in the books: " << account;
    // Dates never go back.
    std::istringstream in(b.text);
    // Dates in this form sort as text, and last starts empty, which is below any date. After the
    // clock goes back, the books must hold on to the later date.
    std::string line, last;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] != '2') continue;
      EXPECT_LE(last, line.substr(0, 10));
      last = line.substr(0, 10);
    }
    // Which kinds the first round meets depends on the seed and on the order of the random draws,
    // so a change to either may call for another seed.
    if (round == 0) {
      // The histories meet every kind of transaction.
      for (const char* kind : {"Opening balances", "Adjustment", "Created", "Sale", "Payout", "the clock read",
                               "expenses:rounding", "income:forfeited", "no longer in DISKY/"})
        EXPECT_NE(b.text.find(kind), std::string::npos) << kind;
    }
  }
}

}  // namespace
