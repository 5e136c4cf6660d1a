// The journal: its texts and numbers, its entries, the reader over whole,
// torn and damaged journals, and appending and the pending marker on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "journal/entry_hash.h"
#include "journal/journal.h"
#include "records/content_digest.h"
#include "numbers/number_forms.h"
#include "numbers/real6.h"
#include "support/files.h"

namespace {

JournalEntry SampleEntry(int authors = 2) {
  JournalEntry e;
  e.kind = "sale";
  e.id = "20261223T130509Z-42-1";
  e.localTime = "2026-12-23 14:05:09 +0100";
  e.record = "ATLAS";
  e.fields = {{"digest-before", "9a3f0c1d22e4b5a7"}, {"pieces", "125"}, {"price", "150"}};
  for (int i = 0; i < authors; ++i)
    e.authors.push_back({"Author " + std::to_string(i), ExponentForm(25), ExponentForm(i), ExponentForm(i + 3250), "", "", ""});
  e.fields.push_back({"digest-after", "0b77e1c9aa0f3d12"});
  return e;
}

struct ReadResult {
  std::vector<ReadStatus> statuses;
  std::vector<JournalEntry> entries;
};

// Every step of a reader over the file, to its end.
ReadResult ReadAll(const std::string& path) {
  ReadResult r;
  JournalReader reader;
  EXPECT_FALSE(reader.Open(path));
  for (int guard = 0; guard < 1000; ++guard) {
    JournalEntry e;
    ReadStatus s = reader.Next(e);
    r.statuses.push_back(s);
    if (s == ReadStatus::Entry) r.entries.push_back(e);
    if (s == ReadStatus::End || s == ReadStatus::TornTail || s == ReadStatus::Failed) break;
  }
  return r;
}

TEST(JournalText, EscapedNamesComeBackWhole) {
  const std::vector<std::string> names = {
      "Jan Novak", "tab\there", "two\nlines", "cr\rlf", "back\\slash", "\\t not a tab",
      std::string("nul\0byte", 8), "\x01\x1f\x7f", "\x80\x9f\xe1 code page bytes", "\"quoted\"", ""};
  for (const auto& name : names) {
    const std::string escaped = EscapeText(name);
    EXPECT_EQ(escaped.find_first_of("\t\n\r"), std::string::npos) << escaped;
    std::string back;
    ASSERT_TRUE(UnescapeText(escaped, back)) << escaped;
    EXPECT_EQ(back, name);
  }
  EXPECT_EQ(EscapeText("a\tb\\c\x01"), "a\\tb\\\\c\\x01");
}

TEST(JournalText, MalformedEscapesAreRefused) {
  for (const char* bad : {"end\\", "\\q", "\\x4", "\\xZZ", "\\x41", "\\x7e", "raw\ttab"}) {
    std::string raw;
    EXPECT_FALSE(UnescapeText(bad, raw)) << bad;
  }
}

TEST(JournalNumbers, ExactDecimalForm) {
  const struct {
    long double x;
    const char* text;
  } cases[] = {
      {0, "0"},
      {0.5L, "0.5"},
      {-2.25L, "-2.25"},
      {std::ldexp(1.0L, -10), "0.0009765625"},
      {-std::ldexp(1.0L, -34), "-0.0000000000582076609134674072265625"},
      {std::ldexp(1.0L, 70), "1180591620717411303424"},
      {16510, "16510"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExactDecimalForm(c.x), c.text);
}

// The part of a balance below a whole crown, written exactly, reads back as
// the very same value: a payout's entry adds up exactly.
TEST(JournalNumbers, ForfeitedFractionsAreExact) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    const long double balance = std::ldexp(static_cast<long double>(random() % 1000000007ULL), -(int)(random() % 30));
    const Real6 b = *TryToReal6(balance);
    const long double fraction = b.Value() - std::trunc(b.Value());
    const std::string text = ExactDecimalForm(fraction);
    EXPECT_EQ(std::strtold(text.c_str(), nullptr), fraction) << text;
  }
}

// The form made in 128 bits is the one made by limbs, digit for digit, over
// fractions of stored balances and any extended value around them.
TEST(JournalNumbers, ExactDecimalFormAgainstTheLimbs) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = random();
    const int scale = static_cast<int>(random() % 140) - 100;
    const long double any = std::ldexp(static_cast<long double>(bits), scale - 64) * (i % 2 == 0 ? 1 : -1);
    const Real6 b = *TryToReal6(std::ldexp(static_cast<long double>(bits % 1000000000007ULL), -(int)(random() % 40)));
    const long double fraction = b.Value() - std::trunc(b.Value());
    for (long double x : {any, fraction}) ASSERT_EQ(ExactDecimalForm(x), ExactDecimalFormByLimbs(x)) << (double)x;
  }
  // The ends of the range: subnormal and huge values take the limbs, alike.
  for (long double x : {std::numeric_limits<long double>::denorm_min(), std::ldexp(3.0L, -16440),
                        -std::ldexp(1.0L, -16382), std::ldexp(1.0L, 127), std::ldexp(1.0L, 200)})
    EXPECT_EQ(ExactDecimalForm(x), ExactDecimalFormByLimbs(x));
}

TEST(JournalEntries, WrittenEntryParsesBack) {
  JournalEntry e = SampleEntry();
  e.record = "odd\tname";
  e.authors[0].name = "line\nbreak \\ and \"quote\"";
  e.authors[1].paid = "16510";
  e.authors[1].postage = "50";
  e.authors[1].forfeited = "0.5";
  const std::string text = EntryText(e);
  JournalEntry back;
  ASSERT_TRUE(ParseEntry(text, back)) << text;
  EXPECT_EQ(back.kind, "sale");
  EXPECT_EQ(back.id, e.id);
  EXPECT_EQ(back.localTime, e.localTime);
  EXPECT_EQ(back.record, "odd\tname");
  EXPECT_EQ(back.Field("pieces"), "125");
  EXPECT_EQ(back.Field("digest-after"), "0b77e1c9aa0f3d12");
  EXPECT_EQ(back.Field("absent"), "");
  ASSERT_EQ(back.authors.size(), 2u);
  EXPECT_EQ(back.authors[0].name, e.authors[0].name);
  EXPECT_EQ(back.authors[0].after, ExponentForm(3250));
  EXPECT_EQ(back.authors[0].paid, "");
  EXPECT_EQ(back.authors[1].paid, "16510");
  EXPECT_EQ(back.authors[1].forfeited, "0.5");
}

// Every changed byte and every missing line makes the entry not whole.
TEST(JournalEntries, AnyDamageIsSeen) {
  const std::string text = EntryText(SampleEntry());
  for (size_t i = 0; i < text.size(); ++i) {
    std::string damaged = text;
    damaged[i] = damaged[i] == 'x' ? 'y' : 'x';
    JournalEntry back;
    EXPECT_FALSE(ParseEntry(damaged, back)) << "byte " << i;
  }
  const size_t secondLine = text.find('\n') + 1;
  std::string missing = text;
  missing.erase(secondLine, text.find('\n', secondLine) + 1 - secondLine);
  JournalEntry back;
  EXPECT_FALSE(ParseEntry(missing, back));
}

class JournalFiles : public ::testing::Test {
 protected:
  TemporaryWorkingDirectory work;
};

// A journal cut at any byte gives the whole entries before the cut, then the
// end (cut at an entry's end) or a torn tail, never a part of an entry.
TEST_F(JournalFiles, CutAnywhereGivesTheWholeEntriesBefore) {
  const std::string header = "# a journal\n";
  const std::string first = EntryText(SampleEntry(1)), second = EntryText(SampleEntry(3));
  const std::string all = header + first + second;
  for (size_t cut = header.size(); cut <= all.size(); ++cut) {
    WriteFileBytes("j", all.substr(0, cut));
    ReadResult r = ReadAll("j");
    const size_t whole = cut >= all.size() ? 2 : cut >= header.size() + first.size() ? 1 : 0;
    ASSERT_EQ(r.entries.size(), whole) << "cut " << cut;
    const bool atBoundary = cut == header.size() || cut == header.size() + first.size() || cut == all.size();
    EXPECT_EQ(r.statuses.back(), atBoundary ? ReadStatus::End : ReadStatus::TornTail) << "cut " << cut;
  }
}

// A torn entry followed by more (the next append starts on a line of its
// own) is reported and skipped; the entries after it count.
TEST_F(JournalFiles, TornEntryInTheMiddleIsSkipped) {
  const std::string first = EntryText(SampleEntry(1)), torn = EntryText(SampleEntry(2)),
                    third = EntryText(SampleEntry(3));
  for (size_t cut = 1; cut + 1 < torn.size(); ++cut) {
    std::string part = torn.substr(0, cut);
    if (part.back() != '\n') part += '\n';
    WriteFileBytes("j", first + part + third);
    ReadResult r = ReadAll("j");
    ASSERT_EQ(r.entries.size(), 2u) << "cut " << cut;
    EXPECT_EQ(r.entries[1].authors.size(), 3u);
    EXPECT_EQ(r.statuses, (std::vector<ReadStatus>{ReadStatus::Entry, ReadStatus::TornMiddle, ReadStatus::Entry,
                                                   ReadStatus::End}))
        << "cut " << cut;
  }
}

// A large entry is handed out author by author, in order, and the reader
// goes on after it.
TEST_F(JournalFiles, AuthorsStreamInOrder) {
  const JournalEntry big = SampleEntry(30000);  // well over the reader's buffer
  WriteFileBytes("j", EntryText(big) + EntryText(SampleEntry(1)));
  JournalReader reader;
  ASSERT_FALSE(reader.Open("j"));
  JournalEntry e;
  size_t n = 0;
  bool inOrder = true;
  ASSERT_EQ(reader.Next(e, [&](const JournalAuthor& a) { inOrder = inOrder && a.name == big.authors[n++].name; }),
            ReadStatus::Entry);
  EXPECT_EQ(n, big.authors.size());
  EXPECT_TRUE(inOrder);
  EXPECT_TRUE(e.authors.empty());
  EXPECT_EQ(e.Field("digest-after"), "0b77e1c9aa0f3d12");
  EXPECT_EQ(reader.Next(e), ReadStatus::Entry);
  EXPECT_EQ(e.authors.size(), 1u);
  EXPECT_EQ(reader.Next(e), ReadStatus::End);
}

// Either kind of check is read whether or not the entry begins with a link
// (the reader works out first the one a link makes likely), also far into a
// long journal; a wrong check of either kind tears the entry.
TEST_F(JournalFiles, EitherCheckIsReadWithOrWithoutALink) {
  auto sealed = [](const std::string& entry, bool digest, bool wrong) {
    std::string body = entry.substr(0, entry.rfind("END\t"));
    const auto lines = std::count(body.begin(), body.end(), '\n');
    std::string check = digest ? [&] {
      ContentDigest d(DigestKind::Fnv1a64);  // an entry of format 1
      d.Add(body);
      return d.Hex();
    }()
                               : HashHex(body);
    if (wrong) check[3] = check[3] == '0' ? '1' : '0';
    return body + "END\t" + std::to_string(lines) + "\t" + check + "\n";
  };
  const std::string plain = EntryText(SampleEntry(2));
  const std::string linked = ChainedEntryText(SampleEntry(2), std::string(64, 'a'));
  // Past the reader's first reads.
  const std::string big = EntryText(SampleEntry(3000));
  const std::string filler = big + big + big;
  for (const std::string* entry : {&plain, &linked})
    for (bool digest : {false, true})
      for (bool wrong : {false, true}) {
        SCOPED_TRACE((entry == &linked ? "linked, " : "") + std::string(digest ? "digest" : "hash") +
                     (wrong ? ", wrong" : ""));
        WriteFileBytes("j", filler + sealed(*entry, digest, wrong) + EntryText(SampleEntry(1)));
        const ReadResult r = ReadAll("j");
        ASSERT_EQ(r.statuses.size(), r.entries.size() + (wrong ? 2 : 1));
        EXPECT_EQ(r.statuses[r.statuses.size() - 3], wrong ? ReadStatus::TornMiddle : ReadStatus::Entry);
        EXPECT_EQ(r.entries.back().authors.size(), 1u);
        if (!wrong) {
          EXPECT_EQ(r.entries[r.entries.size() - 2].authors.size(), 2u);
        }
      }
}

TEST_F(JournalFiles, MissingJournalIsEmpty) {
  EXPECT_EQ(ReadAll(JournalPath).statuses, std::vector<ReadStatus>{ReadStatus::End});
}

TEST_F(JournalFiles, AppendCreatesTheJournalAndMendsATornTail) {
  ASSERT_FALSE(AppendToJournal(EntryText(SampleEntry(1))));
  const std::string created = ReadFileBytes(JournalPath);
  EXPECT_EQ(created.rfind("# tvkplaty journal", 0), 0u);
  // A torn tail, then the next append.
  const std::string torn = EntryText(SampleEntry(2));
  WriteFileBytes(JournalPath, created + torn.substr(0, torn.size() / 2));
  ASSERT_FALSE(AppendToJournal(EntryText(SampleEntry(3))));
  ReadResult r = ReadAll(JournalPath);
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.entries[1].authors.size(), 3u);
  EXPECT_EQ(r.statuses[1], ReadStatus::TornMiddle);
}

// A journal directory without write permission refuses the append with
// error 5, for root too, and the journal stays as it was.
TEST_F(JournalFiles, ReadOnlyJournalDirectoryRefuses) {
  ASSERT_FALSE(EnsureDirectory());
  ASSERT_EQ(::chmod(JournalDirectory, 0555), 0);
  JournalError e = AppendToJournal(EntryText(SampleEntry(1)));
  EXPECT_EQ(e.code, 5);
  EXPECT_EQ(e.path, JournalDirectory);
  EXPECT_FALSE(FileExists(JournalPath));
  ::chmod(JournalDirectory, 0755);
}

// An entry's text without its END line, and that line, as a change writes them.
std::pair<std::string, std::string> BodyAndEnd(const JournalEntry& e) {
  const std::string text = EntryText(e);
  const size_t end = text.rfind("END\t");
  return {text.substr(0, end), text.substr(end)};
}

// The entry goes into the journal once, before the marker is in place, and
// gets its END line once, however often settling is interrupted and made
// again.
TEST_F(JournalFiles, PendingEntryIsJournalledOnce) {
  ASSERT_FALSE(AppendToJournal(EntryText(SampleEntry(1))));
  const auto size = static_cast<int64_t>(ReadFileBytes(JournalPath).size());
  const auto [body, end] = BodyAndEnd(SampleEntry(2));
  {
    PendingWriter w;
    ASSERT_FALSE(w.Create("DISKY/.tvkplaty/statement.tmp"));
    ASSERT_FALSE(w.Write(body.substr(0, 10)));
    ASSERT_FALSE(w.Write(body.substr(10)));
    // The check it takes of the bytes it wrote (not of the header before
    // them) is the one of the entry's END line.
    std::string check;
    ASSERT_FALSE(w.EntryCheck(check));
    EXPECT_EQ("\t" + check + "\n", end.substr(end.size() - 66));
    ASSERT_FALSE(w.Commit(end));
  }
  EXPECT_TRUE(PendingExists());
  EXPECT_FALSE(FileExists(PendingTempPath));
  const std::string marker = ReadFileBytes(PendingPath);
  // Until its END line the entry does not count.
  ReadResult before = ReadAll(JournalPath);
  EXPECT_EQ(before.entries.size(), 1u);
  EXPECT_EQ(before.statuses.back(), ReadStatus::TornTail);

  PendingMarker m;
  bool whole = false;
  ASSERT_FALSE(ReadPending(m, whole));
  ASSERT_TRUE(whole);
  EXPECT_TRUE(m.inJournal);
  EXPECT_EQ(m.journalSize, size);
  EXPECT_EQ(m.statementTemp, "DISKY/.tvkplaty/statement.tmp");
  EXPECT_EQ(m.entry.Field("digest-after"), "0b77e1c9aa0f3d12");

  // Interrupted after a part of the END line, then after all of it and a part of the note.
  const std::string journal = ReadFileBytes(JournalPath);
  WriteFileBytes(JournalPath, journal + end.substr(0, 5));
  ASSERT_FALSE(SettlePending(m));
  EXPECT_FALSE(PendingExists());
  WriteFileBytes(PendingPath, marker);
  WriteFileBytes(JournalPath, journal + end + "BEGIN\trec");
  const JournalEntry note = SampleEntry(3);
  ASSERT_FALSE(SettlePending(m, &note));
  ReadResult r = ReadAll(JournalPath);
  ASSERT_EQ(r.entries.size(), 3u);
  EXPECT_EQ(r.entries[1].authors.size(), 2u);
  EXPECT_EQ(r.entries[2].authors.size(), 3u);
  EXPECT_EQ(r.statuses.back(), ReadStatus::End);
  EXPECT_EQ(r.statuses.size(), 4u);  // no torn part left behind

  // An operation that did not happen: its entry goes.
  WriteFileBytes(PendingPath, marker);
  ASSERT_FALSE(DropPending(m));
  EXPECT_EQ(ReadFileBytes(JournalPath), journal.substr(0, static_cast<size_t>(size)));
}

// A marker written by an earlier version holds the whole entry itself, and
// the journal nothing of it: settled by copying the entry in.
TEST_F(JournalFiles, EarlierMarkerIsCopiedIn) {
  ASSERT_FALSE(AppendToJournal(EntryText(SampleEntry(1))));
  const auto size = static_cast<int64_t>(ReadFileBytes(JournalPath).size());
  WriteFileBytes(PendingPath, "PENDING\t" + std::to_string(size) + "\t-\n" + EntryText(SampleEntry(2)));
  PendingMarker m;
  bool whole = false;
  ASSERT_FALSE(ReadPending(m, whole));
  ASSERT_TRUE(whole);
  EXPECT_FALSE(m.inJournal);
  ASSERT_FALSE(SettlePending(m));
  ReadResult r = ReadAll(JournalPath);
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.entries[1].authors.size(), 2u);
  EXPECT_EQ(r.statuses.back(), ReadStatus::End);
}

// An author line made straight into the journal's block is the writer's
// line of the same texts, in order with the rest, over many blocks and with
// names that need escapes.
TEST_F(JournalFiles, AuthorLinesMadeIntoTheBlockAreTheAuthorLines) {
  ASSERT_FALSE(AppendToJournal(""));
  const std::string header = ReadFileBytes(JournalPath);
  EntryWriter expected;
  std::string text = expected.Begin("sale", "id-1", "2026-12-24 14:00:00 +0100", "R");
  PendingWriter w;
  ASSERT_FALSE(w.Create(""));
  ASSERT_FALSE(w.Write(text));
  std::mt19937_64 random(7);
  for (int i = 0; i < 5000; ++i) {
    const std::string name = "Autor\t" + std::to_string(i) + (i % 7 == 0 ? "\\\x01" : "");
    const Real6 before = *TryToReal6(static_cast<long double>(random() % 100000000) / 100.0L - 1000.0L);
    const Real6 share = *TryToReal6(static_cast<long double>(i % 50)), after = *TryToReal6(i * 3.25L);
    if (i % 3 == 0) {  // a payout's line of an author paid
      const long double forfeited = before.Value() - std::trunc(before.Value());
      text += expected.AuthorLine(name, ExponentForm(share), ExponentForm(before), "0", IntegerForm(i * 7 - 30),
                                  IntegerForm(i % 50), ExactDecimalForm(forfeited));
      ASSERT_FALSE(w.AuthorLine(name, ExponentForm(share), ExponentForm(before), "0", IntegerForm(i * 7 - 30),
                                IntegerForm(i % 50), ExactDecimalForm(forfeited)));
    } else if (i % 3 == 1) {  // of an author not paid
      text += expected.AuthorLine(name, ExponentForm(share), ExponentForm(before), ExponentForm(before), "0", "0", "0");
      ASSERT_FALSE(w.AuthorLine(name, ExponentForm(share), ExponentForm(before), ExponentForm(before), "0", "0", "0"));
    } else {
      text += expected.AuthorLine(name, ExponentForm(share), ExponentForm(before), ExponentForm(after));
      ASSERT_FALSE(w.AuthorLine(name, ExponentForm(share), ExponentForm(before), ExponentForm(after), {}, {}, {}));
    }
    if (i % 1000 == 0) {
      const std::string field = expected.Field("note", std::to_string(i));
      text += field;
      ASSERT_FALSE(w.Write(field));
    }
  }
  std::string check;
  ASSERT_FALSE(w.EntryCheck(check));
  EXPECT_EQ(ReadFileBytes(JournalPath), header + text);
  EXPECT_EQ(check, HashHex(text));
}

// Abandoned before its marker is in place, a change leaves the journal as
// it found it, and no marker.
TEST_F(JournalFiles, AbandonedEntryLeavesTheJournal) {
  ASSERT_FALSE(AppendToJournal(EntryText(SampleEntry(1))));
  const std::string journal = ReadFileBytes(JournalPath);
  {
    PendingWriter w;
    ASSERT_FALSE(w.Create(""));
    ASSERT_FALSE(w.Write(std::string(100000, 'x')));
    std::string check;
    ASSERT_FALSE(w.EntryCheck(check));  // every byte in the file
    EXPECT_EQ(ReadFileBytes(JournalPath).size(), journal.size() + 100000);
  }
  EXPECT_EQ(ReadFileBytes(JournalPath), journal);
  EXPECT_FALSE(FileExists(PendingTempPath));
  EXPECT_FALSE(PendingExists());
}

TEST_F(JournalFiles, TornMarkerIsNotWhole) {
  ASSERT_FALSE(EnsureDirectory());
  const std::string earlier = "PENDING\t0\t-\n" + EntryText(SampleEntry(2));
  const auto [body, end] = BodyAndEnd(SampleEntry(2));
  WriteFileBytes(JournalPath, body);
  // The figures of the END line kept in the marker.
  const std::string figures = end.substr(4, end.size() - 5);
  const std::string inJournal =
      "PENDING\t0\t-\nJOURNAL\t0\t" + std::to_string(body.size()) + "\t" + figures + "\n";
  {
    WriteFileBytes(PendingPath, inJournal);
    PendingMarker m;
    bool whole = false;
    EXPECT_FALSE(ReadPending(m, whole));
    EXPECT_TRUE(whole);
  }
  for (const std::string& text : {earlier, inJournal})
    for (size_t cut : {size_t{5}, text.size() / 2, text.size() - 1}) {
      WriteFileBytes(PendingPath, text.substr(0, cut));
      PendingMarker m;
      bool whole = true;
      EXPECT_FALSE(ReadPending(m, whole));
      EXPECT_FALSE(whole) << cut;
    }
  // The entry in the journal shorter than the marker says, or not the one its check names.
  WriteFileBytes(PendingPath, inJournal);
  for (const std::string& journal : {body.substr(0, body.size() - 1), "x" + body.substr(1)}) {
    WriteFileBytes(JournalPath, journal);
    PendingMarker m;
    bool whole = true;
    EXPECT_FALSE(ReadPending(m, whole));
    EXPECT_FALSE(whole);
  }
}

// The digests of earlier versions (FNV-1a, 16 digits) and those made now
// (XXH3-128, 32 digits), each told by its length.
TEST(ContentDigestTest, KnownValues) {
  struct Case {
    DigestKind kind;
    const char* bytes;
    const char* hex;
  };
  const Case cases[] = {
      {DigestKind::Fnv1a64, "", "cbf29ce484222325"},
      {DigestKind::Fnv1a64, "a", "af63dc4c8601ec8c"},
      {DigestKind::Fnv1a64, "foobar", "85944171f73967e8"},
      {DigestKind::Xxh3x128, "", "99aa06d3014798d86001c324468d497f"},
  };
  for (const Case& c : cases) {
    ContentDigest d(c.kind);
    d.Add(c.bytes);
    EXPECT_EQ(d.Hex(), c.hex) << c.bytes;
    EXPECT_EQ(DigestKindOf(c.hex), c.kind);
  }
  EXPECT_EQ(ContentDigest().Kind(), DigestKind::Xxh3x128);
  for (const char* other : {"", "none", "cbf29ce48422232", "CBF29CE484222325", "cbf29ce484222325x"})
    EXPECT_FALSE(DigestKindOf(other).has_value()) << other;
}

// Bytes added in pieces of every size give the digest of the whole, short
// of one block and over several, by both algorithms; a copy goes on alone.
TEST(ContentDigestTest, PiecesGiveTheDigestOfTheWhole) {
  std::string bytes;
  uint32_t x = 12345;
  for (int i = 0; i < 1'100'000; ++i) {
    x = x * 1103515245u + 12345u;
    bytes += static_cast<char>(x >> 24);
  }
  for (DigestKind kind : {DigestKind::Fnv1a64, DigestKind::Xxh3x128})
    for (size_t total : {size_t{0}, size_t{1}, size_t{1000}, size_t{256 * 1024 + 1}, bytes.size()}) {
      const std::string_view all = std::string_view(bytes).substr(0, total);
      ContentDigest expected(kind);
      expected.Add(all);
      for (size_t piece : {size_t{1}, size_t{77}, size_t{65536}, size_t{300'000}}) {
        ContentDigest d(kind);
        for (size_t at = 0; at < all.size(); at += piece) d.Add(all.substr(at, piece));
        EXPECT_EQ(d.Hex(), expected.Hex()) << total << " bytes in pieces of " << piece;
      }
      ContentDigest copy = expected;
      copy.Add("x");
      EXPECT_NE(copy.Hex(), expected.Hex());
    }
}

}  // namespace
