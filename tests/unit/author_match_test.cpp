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
