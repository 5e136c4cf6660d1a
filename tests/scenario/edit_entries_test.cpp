// An edit's entry holds only the authors it touches; entries written before
// held every author of the record. The same edits journalled both ways read
// the same: every command that reads the journal gives the same output for
// the journal the edits wrote and for the one made of it with every author's
// line (each untouched author as the record held it just before the edit, as
// the entries written before held them).
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "commands/command.h"
#include "commands/edits.h"
#include "commands/record_walk.h"
#include "journal/entry_writer.h"
#include "journal/journal.h"
#include "journal/journalled_change.h"
#include "numbers/number_forms.h"
#include "records/content_digest.h"
#include "records/record_layout.h"
#include "records/rewrite.h"
#include "support/command_run.h"
#include "support/files.h"
#include "support/journal_entries.h"

namespace {

std::string Digest(const std::string& bytes) {
  ContentDigest d;
  d.Add(bytes);
  return d.Hex();
}

std::vector<RecordAuthor> AuthorsOf(const std::string& bytes) {
  std::vector<RecordAuthor> authors;
  RecordBytes source = RecordBytes::FromString(bytes);
  WalkRecord(source, {}, [&](const RecordAuthor& a) { authors.push_back(a); });
  return authors;
}

std::vector<JournalEntry> Entries(std::string& lead) {
  const std::string text = ReadFileBytes(JournalPath);
  lead = text.substr(0, text.find("BEGIN\t"));
  return JournalEntries();
}

// The journal with each entry changed by change, chained anew.
std::string Rechained(const std::function<void(JournalEntry&)>& change) {
  std::string lead;
  std::vector<JournalEntry> entries = Entries(lead);
  std::string journal = lead, chain = HashHex(lead);
  for (JournalEntry e : entries) {
    std::erase_if(e.fields, [](const JournalField& f) { return f.key == "chain"; });
    change(e);
    const std::string text = ChainedEntryText(e, chain);
    journal += text;
    chain = text.substr(text.rfind('\t') + 1, 64);
  }
  return journal;
}

// The journal with every edit's author lines for every author of its record,
// from the record as it was before the edit (by its digest).
std::string WithEveryAuthor(const std::map<std::string, std::string>& recordsByDigest) {
  return Rechained([&](JournalEntry& e) {
    if (e.kind == "edit" && !e.Field("authors-before").empty()) {
      const auto before = recordsByDigest.find(e.Field("digest-before"));
      EXPECT_NE(before, recordsByDigest.end()) << e.id;
      if (before == recordsByDigest.end()) return;
      std::vector<size_t> positions;
      for (size_t at = 0, next; at < e.Field("positions").size(); at = next + 1) {
        next = std::min(e.Field("positions").find(' ', at), e.Field("positions").size());
        positions.push_back(std::stoul(e.Field("positions").substr(at, next - at)) - 1);
      }
      EXPECT_EQ(positions.size(), e.authors.size()) << e.id;
      const std::vector<RecordAuthor> authors = AuthorsOf(before->second);
      EXPECT_EQ(e.Field("authors-before"), std::to_string(authors.size())) << e.id;
      std::vector<JournalAuthor> every;
      size_t touched = 0;
      for (size_t i = 0; i <= authors.size(); ++i) {
        if (touched < positions.size() && positions[touched] == i) {
          every.push_back(e.authors[touched++]);
        } else if (i < authors.size()) {
          const std::string balance = ExponentForm(authors[i].balance.Value());
          every.push_back({authors[i].name, ExponentForm(authors[i].share.Value()), balance, balance, "", "", ""});
        }
      }
      e.authors = every;
      std::erase_if(e.fields, [](const JournalField& f) {
        return f.key == "authors-before" || f.key == "authors-after" || f.key == "positions";
      });
    }
  });
}

class EditEntriesTest : public ::testing::Test {
 protected:
  TemporaryWorkingDirectory work;
  std::map<std::string, std::string> records_;  // the record's bytes by their digest

  void Keep() {
    const std::string bytes = ReadFileBytes("DISKY/ATLAS");
    records_[Digest(bytes)] = bytes;
  }
  void Run(CommandFunction command, std::vector<std::string> words) {
    Keep();
    const Ran r = RunCommand(command, words);
    ASSERT_EQ(r.status, 0) << words[0] << ": " << r.err;
  }
};

// Every reader of the journal, its output and messages as one text; check
// without its line of the journal's head (the hash of the last entry), the
// books without the time they were written.
std::string Readings() {
  std::string all;
  auto reading = [&](CommandFunction command, const std::vector<std::string>& words) {
    for (const char* name : {"history.table", "history.table.at", "history.csv", "history.csv.at"})
      (void)std::remove((std::string(JournalDirectory) + "/" + name).c_str());
    const Ran r = RunCommand(command, words);
    // The books say when they were written: the two journals are read at
    // different moments.
    static const std::regex written(" on [0-9]{4}-[0-9]{2}-[0-9]{2} at [0-9]{2}:[0-9]{2}:[0-9]{2}\\.");
    all += "== " + std::string(command.name) + " " + std::to_string(r.status) + "\n" +
           std::regex_replace(r.out, written, " on DATE at TIME.") + r.err;
  };
  reading(HistoryCommand, {});
  reading(HistoryCommand, {"--csv"});
  reading(HistoryCommand, {"--author", "Autor Jedna"});
  reading(HistoryCommand, {"--author", "eva"});
  reading(OwedCommand, {});
  reading(ExportCommand, {"--ledger"});
  reading(ExportCommand, {"--beancount"});
  reading(AuthorStatementCommand, {"Autor Jedna", "--from", "2000-01-01"});
  reading(AuthorStatementCommand, {"Eva", "--from", "2000-01-01"});
  reading(AuthorsCommand, {});
  const Ran check = RunCommand(CheckCommand, {});
  std::string lines;
  for (size_t at = 0, next; at < check.out.size() + check.err.size(); at = next + 1) {
    const std::string text = check.out + check.err;
    next = text.find('\n', at);
    if (next == std::string::npos) next = text.size();
    const std::string line = text.substr(at, next - at);
    if (line.find("the head:") == std::string::npos) lines += line + "\n";
  }
  return all + "== check " + std::to_string(check.status) + "\n" + lines;
}

TEST_F(EditEntriesTest, EveryReaderReadsTheEditsAsEntriesOfEveryAuthor) {
  WriteFileBytes("DISKY/ATLAS",
                 CrLfLines({"Atlas", "150", "2", "", "Autor Jedna", " 2.50000000000000E+0001", " 6.50000000000000E+0001",
                            "", "eva", " 2.50000000000000E+0001", " 1.25000000000000E+0001", "", "Autor Dva",
                            " 2.50000000000000E+0001", " 8.65000000000000E+0001", "", "Eva",
                            " 2.50000000000000E+0001", " 3.00000000000000E+0000"}));
  ASSERT_FALSE(LockRecords());
  ASSERT_FALSE(JournalCreatedRecord("ATLAS", std::time(nullptr)));
  Run(SellCommand, {"ATLAS", "3"});
  Run(SetShareCommand, {"ATLAS", "Eva", "20"});  // the exact name, after "eva"
  Run(RemoveAuthorCommand, {"ATLAS", "Autor Dva", "--to", "Autor Jedna"});  // the receiver first
  Run(SellCommand, {"ATLAS", "2"});
  Run(RemoveAuthorCommand, {"ATLAS", "eva", "--to", "Eva"});  // the receiver after
  Run(RenameAuthorCommand, {"ATLAS", "autor jedna", "Jan Novak"});
  Run(AddAuthorCommand, {"ATLAS", "Autor Jedna", "10"});
  Run(SetPriceCommand, {"ATLAS", "180"});
  Run(RenameCommand, {"ATLAS", "Atlas 2"});
  Run(SellCommand, {"ATLAS", "1"});
  Run(RenameAuthorCommand, {"ATLAS", "Jan Novak", "Autor Jedna ml."});
  Run(RemoveAuthorCommand, {"ATLAS", "Autor Jedna", "--to", "Eva"});
  Run(AddAuthorCommand, {"ATLAS", "Nova", "0"});
  Run(RemoveAuthorCommand, {"ATLAS", "Nova"});  // no balance to move
  Keep();

  const std::string written = ReadFileBytes(JournalPath);
  // Only the authors touched: no entry of an edit of one author holds four.
  EXPECT_EQ(written.find("positions\t1 2 3"), std::string::npos);
  const std::string shortReadings = Readings();
  EXPECT_EQ(shortReadings.find(": error:"), std::string::npos) << shortReadings;
  WriteFileBytes(JournalPath, WithEveryAuthor(records_));
  EXPECT_NE(ReadFileBytes(JournalPath), written);
  EXPECT_EQ(Readings(), shortReadings);
}

// An edit's entry is held to the entry before it: the number of authors,
// and the names and balances of those it touches, where the record's bytes
// are the ones that entry left.
TEST_F(EditEntriesTest, CheckHoldsAnEditOfTheAuthorsItTouchesToTheEntryBefore) {
  WriteFileBytes("DISKY/ATLAS", CrLfLines({"Atlas", "150", "2", "", "Jan", " 5.00000000000000E+0001",
                                           " 6.50000000000000E+0001", "", "Eva", " 5.00000000000000E+0001",
                                           " 1.25000000000000E+0001"}));
  ASSERT_FALSE(LockRecords());
  ASSERT_FALSE(JournalCreatedRecord("ATLAS", std::time(nullptr)));
  Run(SetShareCommand, {"ATLAS", "Eva", "40"});
  const std::string written = ReadFileBytes(JournalPath);
  struct Case {
    const char* key;
    std::string value;  // of the field, or of the author line's "before" when key is "before"
    const char* error;
  };
  const Case cases[] = {
      {"authors-before", "3", "the record had 2 authors after the entry of line 2, this entry finds 3 in the same bytes"},
      {"positions", "1", "the authors before the edit are not the ones the entry of line 2 left"},
      {"before", " 1.30000000000000E+0001", "the balance of \"Eva\" before it is 13.00 Kc, but the entry of line 2 left 12.50 Kc"},
  };
  for (const Case& c : cases) {
    WriteFileBytes(JournalPath, written);
    WriteFileBytes(JournalPath, Rechained([&](JournalEntry& e) {
                     if (e.kind != "edit") return;
                     for (JournalField& f : e.fields)
                       if (f.key == c.key) f.value = c.value;
                     if (std::string(c.key) == "before") e.authors[0].before = c.value;
                   }));
    const Ran r = RunCommand(CheckCommand, {});
    EXPECT_EQ(r.status, 1) << c.key;
    EXPECT_NE(r.out.find(c.error), std::string::npos) << c.key << ": " << r.out;
  }
  WriteFileBytes(JournalPath, written);
  EXPECT_EQ(RunCommand(CheckCommand, {}).status, 0);
}

}  // namespace
