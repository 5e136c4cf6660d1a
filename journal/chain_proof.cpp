#include "journal/chain_proof.h"

#include <utility>

#include "journal/entry_hash.h"
#include "journal/journal_chain.h"

ChainProof::ChainProof(std::string path, int64_t from) : path_(std::move(path)), from_(from) {}

std::string ShortHash(const std::string& hash) { return hash.substr(0, 12); }

JournalError ChainProof::Take(const JournalReader& reader, ReadStatus status, const JournalEntry& entry,
                              ChainFinding& finding) {
  finding = ChainFinding{};
  if (status != ReadStatus::Entry) {
    if (status == ReadStatus::TornMiddle) previousEnd_ = -1;
    return {};
  }
  const int64_t line = reader.EntryLine();
  const std::string chain = entry.Field("chain");
  const bool chained = !chain.empty();
  if (!chained) {
    if (firstChained_ == 0) {
      ++earlier_;
    } else {
      finding = {line, false,
                 "an entry without a link to the one before, after linked ones: written by an earlier version of the "
                 "program, or put in by other means"};
    }
  } else {
    if (firstChained_ == 0) firstChained_ = line;
    std::string expected;
    if (previousEnd_ == reader.EntryStart() && IsHashText(previousCheck_)) {
      expected = previousCheck_;
    } else if (reader.EntryStart() == from_ && from_ > 0) {
      // Read from the middle: the entry before is the one whose END line ends there.
      if (auto e = ChainLink(path_, from_, "", expected)) return e;
    } else if (auto e = PrefixHash(path_, reader.EntryStart(), expected)) {
      return e;
    }
    if (chain != expected)
      finding = {line, false,
                 "the entry does not follow the one before it (it links to " + ShortHash(chain) +
                     ", what comes before it hashes to " + ShortHash(expected) +
                     "): an entry before it was removed, put in, moved or changed"};
  }
  auto [seen, added] = ids_.try_emplace(entry.id, line);
  if (!added)
    finding = {line, true,
               "a second copy of the entry at line " + std::to_string(seen->second) + " (" + entry.kind + " " +
                   entry.id + "): every command leaves it out"};
  previousEnd_ = reader.EntryEnd();
  previousCheck_ = reader.Check();
  headId_ = entry.id;
  headHash_ = chained && IsHashText(reader.Check()) ? reader.Check() : std::string();
  headLine_ = line;
  return {};
}
