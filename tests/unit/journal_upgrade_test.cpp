// A journal written before entries were linked (tests/fixtures/format1) is
// read as it is and continued: the first new entry links to the hash of all
// of it, and check, history and the books read both parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/command.h"
#include "commands/edits.h"
#include "commands/output.h"
#include "journal/journal.h"
#include "records/content_digest.h"
#include "support/files.h"

namespace {

struct Result {
  int status;
  std::string out, err;
};

Result Command(CommandFunction f, std::vector<std::string> words) {
  Output out, err;
  CommandContext context{std::move(words), out, err};
  const int status = f(context);
  return {status, out.Text(), err.Text()};
}

TEST(JournalUpgrade, AnEarlierJournalIsReadAndContinued) {
  TemporaryWorkingDirectory dir;
  const std::string earlier = ReadFileBytes(std::string(TVK_FIXTURES) + "/format1/journal");
  WriteFileBytes("DISKY/ATLAS", ReadFileBytes(std::string(TVK_FIXTURES) + "/format1/ATLAS"));
  ASSERT_FALSE(EnsureDirectory());
  WriteFileBytes(JournalPath, earlier);

  const Result before = Command(CheckCommand, {});
  EXPECT_EQ(before.status, 0) << before.out;
  EXPECT_EQ(before.out, "1 record checked: no problems\n");  // nothing to prove a chain by yet
  EXPECT_NE(Command(HistoryCommand, {"--csv"}).out.find("set-price"), std::string::npos);

  ASSERT_EQ(Command(SetPriceCommand, {"ATLAS", "200"}).status, 0);
  const std::string journal = ReadFileBytes(JournalPath);
  ASSERT_EQ(journal.substr(0, earlier.size()), earlier);  // continued, not rewritten
  JournalEntry added;
  ASSERT_TRUE(ParseEntry(journal.substr(earlier.size()), added));
  EXPECT_EQ(added.Field("chain"), HashHex(earlier));

  const Result after = Command(CheckCommand, {});
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_NE(after.out.find("DISKY/.tvkplaty/journal:31: note: the 3 entries before this one were written before"),
            std::string::npos)
      << after.out;
  EXPECT_NE(after.out.find("DISKY/.tvkplaty/journal:31: note: the head: " + added.id + " "), std::string::npos)
      << after.out;
  const Result history = Command(HistoryCommand, {"--csv"});
  EXPECT_EQ(history.status, 0) << history.err;
  for (const char* edit : {"set-price 150 -> 180", "add-author", "rename", "set-price 180 -> 200"})
    EXPECT_NE(history.out.find(edit), std::string::npos) << edit << "\n" << history.out;

  // The earlier part changed by hand (its own check made anew is no use: the
  // link of the first new entry names all of it).
  std::string changed = journal;
  changed.replace(changed.find("Atlas, 2. vydani"), 5, "Atlax");
  const size_t begin = changed.rfind("BEGIN\t", changed.find("Atlax")), end = changed.find("END\t", begin);
  ContentDigest resealed(DigestKind::Fnv1a64);
  resealed.Add(changed.substr(begin, end - begin));
  changed.replace(changed.find('\t', end + 4) + 1, 16, resealed.Hex());
  WriteFileBytes(JournalPath, changed);
  const Result stopped = Command(HistoryCommand, {});
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.err.find("DISKY/.tvkplaty/journal:31: error: the entry does not follow the one before it"),
            std::string::npos)
      << stopped.err;
}

}  // namespace
