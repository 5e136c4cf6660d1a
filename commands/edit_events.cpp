#include "commands/edit_events.h"

void WholeEdits::Keep(Known& known, const JournalEvent& event) {
  known.digest = event.digestAfter;
  // Their room is kept from entry to entry.
  size_t n = 0;
  for (const JournalEventAuthor& a : event.authors) {
    if (!a.hasAfter) continue;
    if (n == known.authors.size()) known.authors.emplace_back();
    KnownAuthor& k = known.authors[n++];
    k.name.assign(a.name);
    k.share = a.share;
    k.balance = a.after;
  }
  known.authors.resize(n);
}

const JournalEvent& WholeEdits::Whole(const JournalEvent& event) {
  if (event.kind == JournalEvent::Kind::Recovery) return event;
  if (!event.Partial()) {
    Keep(records_[event.record], event);
    return event;
  }
  auto found = records_.find(event.record);
  if (found == records_.end() || event.digestBefore.empty() || found->second.digest != event.digestBefore ||
      static_cast<int64_t>(found->second.authors.size()) != event.authorsBefore) {
    if (found != records_.end()) records_.erase(found);
    return event;
  }
  Known& known = found->second;
  // The edit's own figures, and its author lines among those it left alone.
  std::vector<JournalEventAuthor> authors = std::move(whole_.authors);
  whole_ = event;
  whole_.authorsBefore = whole_.authorsAfter = -1;
  authors.clear();
  size_t touched = 0;  // the entry's next author line
  auto take = [&] {
    authors.push_back(event.authors[touched++]);
    authors.back().position = -1;
  };
  for (size_t i = 0; i < known.authors.size(); ++i) {
    if (touched < event.authors.size() && event.authors[touched].position == static_cast<int64_t>(i)) {
      take();
      continue;
    }
    const KnownAuthor& k = known.authors[i];
    JournalEventAuthor& a = authors.emplace_back();
    a.name = k.name;
    a.share = k.share;
    a.before = a.after = k.balance;
  }
  // The author added, after the last (its place is the number of authors before).
  while (touched < event.authors.size()) take();
  whole_.authors = std::move(authors);
  Keep(known, whole_);
  return whole_;
}
