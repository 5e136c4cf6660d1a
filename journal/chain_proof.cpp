/*
 * Checks each entry's link against the hash of what stands before it, and its id against the ids
 * already seen. The Take for a reader packs the entry into a ChainStep for the other Take, which
 * does the work and then keeps the entry's end, check and id for the next call. Steps must
 * therefore come in file order, torn parts included. SeenIds finds repeats through a hash table
 * whose slots number the ids in arrival order.
 */
#include "journal/chain_proof.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "journal/entry_hash.h"
#include "journal/journal_chain.h"

ChainProof::ChainProof(std::string path, int64_t from) : path_(std::move(path)), from_(from) {}

std::string ShortHash(const std::string& hash) { return hash.substr(0, 12); }

JournalError ChainProof::Take(const JournalReader& reader, ReadStatus status, const JournalEntry& entry,
                              ChainFinding& finding) {
  std::string_view chain;
  for (const JournalField& f : entry.fields)
    if (f.key == "chain") {
      chain = f.value;
      break;
    }
  return Take({status, reader.EntryStart(), reader.EntryEnd(), reader.EntryLine(), reader.Check(),
               IsHashText(reader.Check()), chain, entry.id, entry.kind},
              finding);
}

JournalError ChainProof::Take(const ChainStep& step, ChainFinding& finding) {
  finding = ChainFinding{};
  if (step.status != ReadStatus::Entry) {
    // No entry starts at -1, so the next linked entry gets its expected hash from the file, not
    // from the check kept before the torn part.
    if (step.status == ReadStatus::TornMiddle) previousEnd_ = -1;
    return {};
  }
  const int64_t line = step.line;
  const std::string_view chain = step.chain;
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
    // The usual case needs no file read: if the last entry ended at byte 400 and this one starts
    // at 400, the kept check is the expected hash.
    if (previousEnd_ == step.start && previousIsHash_) {
      expected = previousCheck_;
    } else if (step.start == from_ && from_ > 0) {
      // Read from the middle: the entry before is the one whose END line ends there.
      if (auto e = ChainLink(path_, from_, "", expected)) return e;
    } else if (auto e = PrefixHash(path_, step.start, expected)) {
      return e;
    }
    if (chain != expected)
      finding = {line, false,
                 "the entry does not follow the one before it (it links to " + ShortHash(std::string(chain)) +
                     ", what comes before it hashes to " + ShortHash(expected) +
                     "): an entry before it was removed, put in, moved or changed"};
  }
  const uint64_t idHash = step.idHash != 0 ? step.idHash : IdHash(step.id);
  // finding holds one result, so a duplicate replaces a broken link found above.
  if (const int64_t seen = ids_.Note(step.id, idHash, line); seen > 0)
    finding = {line, true,
               "a second copy of the entry at line " + std::to_string(seen) + " (" + std::string(step.kind) + " " +
                   std::string(step.id) + "): every command leaves it out"};
  // Kept even after a finding, so that an adjacent next entry is compared with this one's own
  // check and one break is not reported again.
  previousEnd_ = step.end;
  previousCheck_.assign(step.check);
  previousIsHash_ = step.checkIsHash;
  headId_.assign(step.id);
  if (chained && step.checkIsHash)
    headHash_.assign(step.check);
  else
    headHash_.clear();
  headLine_ = line;
  return {};
}

uint64_t ChainProof::IdHash(std::string_view id) { return std::hash<std::string_view>()(id); }

int64_t ChainProof::SeenIds::Note(std::string_view id, uint64_t hash, int64_t line) {
  // At most half the slots are filled, so the probe below always meets an empty one: 1024 slots
  // take 512 ids, and the next new id doubles them. This also makes the first slots before mask is
  // computed.
  if (2 * (lines_.size() + 1) > slots_.size()) Grow();
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.number == 0) {
      text_.append(id);
      ends_.push_back(text_.size());
      lines_.push_back(line);
      slot = {hash, lines_.size()};
      return 0;
    }
    if (slot.hash != hash) continue;
    // Equal hashes may belong to different ids, so the text decides. After "ab" and "cde", ends_
    // is 2, 5: number 2 gives k = 1, at = 2 and length 3.
    const size_t k = slot.number - 1;
    const size_t at = k == 0 ? 0 : ends_[k - 1];
    if (std::string_view(text_).substr(at, ends_[k] - at) == id) return lines_[k];
  }
}

void ChainProof::SeenIds::Prefetch(uint64_t hash) const {
  if (slots_.empty()) return;
  __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
}

void ChainProof::SeenIds::Grow() {
  std::vector<Slot> old = std::move(slots_);
  // Sizes stay powers of two (1024, 2048, ...), as masking with size - 1 requires.
  slots_.assign(std::max<size_t>(1024, 2 * old.size()), Slot{});
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.number == 0) continue;
    size_t i = slot.hash & mask;
    while (slots_[i].number != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}
