// Authors found by the names people type: case and marks aside, an exact
// match first, two matches refused with both named, none with the nearest.
#include "commands/author_match.h"

#include <gtest/gtest.h>

#include "commands/output.h"

namespace {

// Names are given in UTF-8 here and go to the code page as typed text does.
AuthorMatch MatchIn(const std::vector<std::string>& stored, const std::string& typed, size_t nearest = 5) {
  AuthorMatcher m(Cp437FromTyped(typed), nearest);
  for (const std::string& s : stored) m.Offer(Cp437FromTyped(s));
  return m.Result();
}

std::vector<std::string> Utf8(const std::vector<std::string>& cp437) {
  std::vector<std::string> out;
  for (const std::string& n : cp437) out.push_back(Utf8FromCp437(n));
  return out;
}

TEST(AuthorMatch, TypedNames) {
  // "Ríhová-Malá" keeps í and á (the code page has them) and loses the
  // marks of Ř; typed without marks, or with all of them, it is found.
  const std::vector<std::string> stored = {"Jan Novák", "Zdenka Ríhová-Malá", "Eva Malá", "Petr Dvořák"};
  struct Case {
    const char* typed;
    AuthorMatch::Kind kind;
    const char* found;
    bool exact;
  };
  const Case cases[] = {
      {"Jan Novák", AuthorMatch::Kind::Found, "Jan Novák", true},
      {"jan novak", AuthorMatch::Kind::Found, "Jan Novák", false},
      {"JAN NOVÁK", AuthorMatch::Kind::Found, "Jan Novák", false},
      {"Zdenka Rihova-Mala", AuthorMatch::Kind::Found, "Zdenka Ríhová-Malá", false},
      {"Zdeňka Říhová-Malá", AuthorMatch::Kind::Found, "Zdenka Ríhová-Malá", true},  // as it is stored
      {"petr dvorak", AuthorMatch::Kind::Found, "Petr Dvorák", false},
      {"Jan Novak ml.", AuthorMatch::Kind::None, "", false},
      {"Jan", AuthorMatch::Kind::None, "", false},
  };
  for (const Case& c : cases) {
    const AuthorMatch m = MatchIn(stored, c.typed);
    EXPECT_EQ(m.kind, c.kind) << c.typed;
    if (c.kind != AuthorMatch::Kind::Found) continue;
    EXPECT_EQ(Utf8FromCp437(m.name), c.found) << c.typed;
    EXPECT_EQ(m.exact, c.exact) << c.typed;
  }
}

TEST(AuthorMatch, ExactWinsTwoOthersAreListed) {
  const std::vector<std::string> stored = {"Jan Novak", "Jan Novák", "jan novak", "Jan Novák"};
  AuthorMatch m = MatchIn(stored, "Jan Novák");
  ASSERT_EQ(m.kind, AuthorMatch::Kind::Found);
  EXPECT_TRUE(m.exact);
  EXPECT_EQ(m.first, 1u);
  EXPECT_EQ(m.count, 2u);  // the same name twice: the edits refuse it themselves

  m = MatchIn(stored, "JAN NOVAK");
  ASSERT_EQ(m.kind, AuthorMatch::Kind::Ambiguous);
  EXPECT_EQ(Utf8(m.names), (std::vector<std::string>{"Jan Novak", "Jan Novák", "jan novak"}));
  EXPECT_EQ(AuthorMatchRefusal(m, Cp437FromTyped("JAN NOVAK"), "the record"),
            "the name \"JAN NOVAK\" matches 3 authors of the record: \"Jan Novak\", \"Jan Novák\", \"jan novak\"; "
            "give the name as it is written");
}

TEST(AuthorMatch, NoMatchListsTheNearest) {
  const std::vector<std::string> stored = {"Autor Jedna", "Eva Malá", "Jan Novák", "Eva Mala", "Petr Dvořák"};
  AuthorMatch m = MatchIn(stored, "Eva Malova", 2);
  ASSERT_EQ(m.kind, AuthorMatch::Kind::None);
  // Both Evas are two letters off ("a" for "ova"); of two as near the first offered leads.
  EXPECT_EQ(Utf8(m.names), (std::vector<std::string>{"Eva Malá", "Eva Mala"}));
  EXPECT_EQ(AuthorMatchRefusal(m, "Eva Malova", "DISKY/", " to receive the balance"),
            "DISKY/ has no author \"Eva Malova\" to receive the balance (the nearest: \"Eva Malá\", \"Eva Mala\")");
  m = MatchIn(stored, "Novak Jan", 5);
  ASSERT_EQ(m.names.size(), 5u);
  EXPECT_EQ(Utf8FromCp437(m.names.front()), "Jan Novák");  // the nearest first
  EXPECT_EQ(AuthorMatchRefusal(MatchIn({}, "Eva"), "Eva", "the record"), "the record has no author \"Eva\"");
}

}  // namespace

// The nearest names of many, measured only as far as they can still be among
// the nearest: the same as every name measured in full.
TEST(AuthorMatch, TheNearestOfManyAreThoseOfEveryDistanceInFull) {
  auto full = [](const std::string& a, const std::string& b) {
    std::vector<size_t> row(a.size() + 1);
    for (size_t i = 0; i <= a.size(); ++i) row[i] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t diagonal = row[0];
      row[0] = j;
      for (size_t i = 1; i <= a.size(); ++i) {
        const size_t above = row[i];
        row[i] = std::min({row[i] + 1, row[i - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
        diagonal = above;
      }
    }
    return row[a.size()];
  };
  auto sorted = [](const std::string& key) {
    std::vector<std::string> words;
    for (size_t i = 0; i < key.size();) {
      const size_t end = std::min(key.find(' ', i), key.size());
      if (end > i) words.push_back(key.substr(i, end - i));
      i = end + 1;
    }
    std::sort(words.begin(), words.end());
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
  };
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (const std::string typed : {"jan novak", "novak", "eva mala novakova"}) {
    std::vector<std::string> names;
    for (int k = 0; k < 3000; ++k) {
      std::string name;
      const uint32_t length = 3 + next(14);
      for (uint32_t i = 0; i < length; ++i) name += "jan ovkemlJNE"[next(13)];
      names.push_back(name);
    }
    AuthorMatcher m(typed);
    for (const std::string& n : names) m.Offer(n);
    const AuthorMatch result = m.Result();
    ASSERT_EQ(result.kind, AuthorMatch::Kind::None);
    // Every distinct name in full, the nearest first, the earlier of two as near.
    std::vector<std::pair<size_t, std::string>> all;
    for (const std::string& n : names) {
      if (std::any_of(all.begin(), all.end(), [&](const auto& a) { return a.second == n; })) continue;
      const std::string key = AuthorKey(n);
      all.emplace_back(std::min(full(AuthorKey(typed), key), full(sorted(AuthorKey(typed)), sorted(key))), n);
    }
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> nearest;
    for (size_t i = 0; i < 5; ++i) nearest.push_back(all[i].second);
    EXPECT_EQ(result.names, nearest) << typed;
  }
}
