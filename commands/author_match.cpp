#include "commands/author_match.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/cp437_fold.h"
#include "commands/output.h"

namespace {

// The key of each byte, made once.
const std::array<char, 256>& KeyBytes() {
  static const std::array<char, 256> keys = [] {
    std::array<char, 256> k{};
    for (int c = 0; c < 256; ++c) {
      uint8_t b = Cp437WithoutMarks(static_cast<uint8_t>(c));
      if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b - 'A' + 'a');
      k[static_cast<size_t>(c)] = static_cast<char>(b);
    }
    return k;
  }();
  return keys;
}

// The key of a name into a string that keeps its room.
void KeyInto(std::string& key, std::string_view cp437) {
  const std::array<char, 256>& keys = KeyBytes();
  key.resize(cp437.size());
  for (size_t i = 0; i < cp437.size(); ++i) key[i] = keys[static_cast<uint8_t>(cp437[i])];
}

// Whether a name of the key's length has that key.
bool KeyEquals(std::string_view cp437, std::string_view key) {
  const std::array<char, 256>& keys = KeyBytes();
  for (size_t i = 0; i < cp437.size(); ++i)
    if (keys[static_cast<uint8_t>(cp437[i])] != key[i]) return false;
  return true;
}

}  // namespace

std::string AuthorKey(std::string_view cp437) {
  std::string key;
  KeyInto(key, cp437);
  return key;
}

namespace {

// The words of a key in sorted order, so that "novak jan" is near "jan novak",
// into sorted (words: the room of the words, kept from name to name).
void SortedWordsInto(std::string& sorted, std::vector<std::string_view>& words, std::string_view key) {
  words.clear();
  size_t i = 0;
  while (i < key.size()) {
    while (i < key.size() && key[i] == ' ') ++i;
    const size_t start = i;
    while (i < key.size() && key[i] != ' ') ++i;
    if (i > start) words.push_back(key.substr(start, i - start));
  }
  std::sort(words.begin(), words.end());
  sorted.clear();
  for (std::string_view w : words) {
    if (!sorted.empty()) sorted += ' ';
    sorted += w;
  }
}

std::string SortedWords(std::string_view key) {
  std::string sorted;
  std::vector<std::string_view> words;
  SortedWordsInto(sorted, words, key);
  return sorted;
}

}  // namespace

AuthorMatcher::AuthorMatcher(std::string_view typed, size_t nearest)
    : typed_(typed), key_(AuthorKey(typed)), sortedKey_(SortedWords(key_)), nearest_(nearest) {
  for (const char c : key_)
    if (c != ' ') {
      ++counts_[static_cast<uint8_t>(c)];
      ++keyLetters_;
    }
}

int AuthorMatcher::Offer(std::string_view name) {
  const size_t order = offered_++;
  for (size_t i = 0; i < matches_.size(); ++i)
    if (matches_[i].name == name) {
      ++matches_[i].count;
      return static_cast<int>(i);
    }
  // A key has as many bytes as its name: a name of another length cannot
  // match, and one of the same length is folded only as far as it agrees.
  if (name.size() == key_.size() && KeyEquals(name, key_)) {
    if (matches_.size() == MaxListed) {
      ++moreMatches_;
      return -1;
    }
    matches_.push_back({std::string(name), order, 1});
    return static_cast<int>(matches_.size() - 1);
  }
  // The nearest names are told only when no name matches.
  if (nearest_ == 0 || !matches_.empty()) return -1;
  // A name further off than every one kept is not measured.
  const bool full = near_.size() == nearest_;
  const size_t lengths = name.size() > key_.size() ? name.size() - key_.size() : key_.size() - name.size();
  if (full && lengths >= near_.back().distance) return -1;
  if (full && LettersApart(name) >= near_.back().distance) return -1;
  KeyInto(scratchKey_, name);
  // Measured only as far as it can still be one of the nearest.
  const size_t bound = full ? near_.back().distance : SIZE_MAX;
  const size_t plain = Distance(key_, scratchKey_, bound);
  SortedWordsInto(scratchSorted_, scratchWords_, scratchKey_);
  const size_t distance = std::min(plain, Distance(sortedKey_, scratchSorted_, std::min(bound, plain)));
  if (full && distance >= near_.back().distance) return -1;
  for (const Near& kept : near_)
    if (kept.name == name) return -1;
  Near n{distance, order, std::string(name)};
  auto at = std::upper_bound(near_.begin(), near_.end(), n,
                             [](const Near& a, const Near& b) { return a.distance < b.distance; });
  near_.insert(at, std::move(n));
  if (near_.size() > nearest_) near_.pop_back();
  return -1;
}

// At most the letters to change between the key and another, in either
// word order: each change makes at most one letter other and takes one
// away, so half the letters (blanks aside) that one has and the other has
// not is never more than the letters to change.
size_t AuthorMatcher::LettersApart(std::string_view name) {
  const std::array<char, 256>& keys = KeyBytes();
  // The letters both have, each as often as the one that has it less often.
  size_t letters = 0, common = 0;
  for (const char n : name) {
    const char c = keys[static_cast<uint8_t>(n)];
    if (c == ' ') continue;
    ++letters;
    const auto b = static_cast<uint8_t>(c);
    if (used_[b] < counts_[b]) {
      ++used_[b];
      ++common;
    }
  }
  for (const char n : name) used_[static_cast<uint8_t>(keys[static_cast<uint8_t>(n)])] = 0;
  return (letters + keyLetters_ - 2 * common + 1) / 2;
}

// The letters to insert, delete or replace to make one key of the other.
size_t AuthorMatcher::Distance(std::string_view a, std::string_view key, size_t bound) {
  const size_t lengths = a.size() > key.size() ? a.size() - key.size() : key.size() - a.size();
  if (lengths >= bound) return bound;
  row_.resize(a.size() + 1);
  for (size_t i = 0; i <= a.size(); ++i) row_[i] = i;
  for (size_t j = 1; j <= key.size(); ++j) {
    size_t diagonal = row_[0];
    row_[0] = j;
    size_t least = row_[0];
    for (size_t i = 1; i <= a.size(); ++i) {
      const size_t above = row_[i];
      row_[i] = std::min({row_[i] + 1, row_[i - 1] + 1, diagonal + (a[i - 1] == key[j - 1] ? 0 : 1)});
      diagonal = above;
      least = std::min(least, row_[i]);
    }
    // No row has less than the one before it: the rest cannot come under the bound.
    if (least >= bound) return bound;
  }
  return std::min(row_[a.size()], bound);
}

AuthorMatch AuthorMatcher::Result() const {
  AuthorMatch m;
  auto found = [&](const Candidate& c) {
    m.kind = AuthorMatch::Kind::Found;
    m.name = c.name;
    m.first = c.first;
    m.count = c.count;
    m.exact = c.name == typed_;
    return m;
  };
  for (const Candidate& c : matches_)
    if (c.name == typed_) return found(c);
  if (matches_.size() == 1 && moreMatches_ == 0) return found(matches_.front());
  if (!matches_.empty()) {
    m.kind = AuthorMatch::Kind::Ambiguous;
    for (const Candidate& c : matches_) m.names.push_back(c.name);
    m.more = moreMatches_;
    return m;
  }
  for (const Near& n : near_) m.names.push_back(n.name);
  return m;
}

namespace {

std::string QuotedName(std::string_view cp437) { return "\"" + Utf8FromCp437(cp437) + "\""; }

std::string NameList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& n : names) {
    if (!list.empty()) list += ", ";
    list += QuotedName(n);
  }
  return list;
}

}  // namespace

std::string AuthorMatchRefusal(const AuthorMatch& match, std::string_view typed, std::string_view where,
                               std::string_view what) {
  if (match.kind == AuthorMatch::Kind::Ambiguous) {
    const size_t n = match.names.size() + match.more;
    std::string text = "the name " + QuotedName(typed) + " matches " + std::to_string(n) + " authors of " +
                       std::string(where) + ": " + NameList(match.names);
    if (match.more > 0) text += " and " + std::to_string(match.more) + " more";
    return text + "; give the name as it is written";
  }
  std::string text = std::string(where) + " has no author " + QuotedName(typed) + std::string(what);
  if (!match.names.empty()) text += " (the nearest: " + NameList(match.names) + ")";
  return text;
}
