// tvkeditcheck: whether the record DISKY/R and the journal agree after an
// edit, for the edit fault test.
//
//   tvkeditcheck OLD NEW
//
// OLD and NEW are R's content before and after the edit (OLD twice when no
// one edit is looked at). Checks:
//   - nothing is unsettled (no pending marker) and the journal has only whole
//     entries (a TempFile a kill left before the marker was in place is no
//     state of the record: the next change removes it, and check names it);
//   - the entries that changed R form a chain: each one's digest-before is
//     the digest-after of the one before it, and the last one left what R
//     holds now;
//   - every edit entry of R conserves money: the balances after sum to the
//     balances before (a removed author counts 0 after), but for the one
//     rounding of a sum to a Real6 (a part in 2^40 of the largest balance);
//   - when R is NEW, the last edit of R is the one from OLD to NEW.
// Prints "edits: <number of edit entries of R>" and exits 0, or the
// disagreements on standard error and exits 1.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "records/content_digest.h"
#include "journal/journal.h"
#include "numbers/number_forms.h"
#include "numbers/real6.h"
#include "records/record_layout.h"

namespace {

int problems = 0;

void Problem(const std::string& what) {
  ++problems;
  std::fprintf(stderr, "tvkeditcheck: %s\n", what.c_str());
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Digest(const std::string& bytes) {
  ContentDigest d;
  d.Add(bytes);
  return d.Hex();
}

std::optional<long double> ValueOf(const std::string& text) {
  size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return std::nullopt;
  auto x = ParseRealWord(std::string_view(text).substr(a));
  if (!x) return std::nullopt;
  auto r = TryToReal6(*x);
  if (!r) return std::nullopt;
  return r->Value();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tvkeditcheck OLD NEW\n");
    return 2;
  }
  const std::string oldDigest = Digest(ReadAll(argv[1])), newDigest = Digest(ReadAll(argv[2]));
  const std::string now = Digest(ReadAll(RecordPath("R")));
  for (const char* leftover : {PendingPath, PendingTempPath}) {
    struct stat st;
    if (::lstat(leftover, &st) == 0) Problem(std::string(leftover) + " is left");
  }

  JournalReader reader;
  if (auto e = reader.Open()) Problem("the journal cannot be read: " + e.path);
  JournalEntry e;
  ReadStatus status;
  int edits = 0;
  std::string lastAfter, lastEditBefore, lastEditAfter;
  while ((status = reader.Next(e)) == ReadStatus::Entry) {
    if (e.record != "R" || e.kind == "recovery") continue;
    if (!lastAfter.empty() && e.Field("digest-before") != lastAfter)
      Problem("entry " + e.id + ": its record before is not what the entry before it left");
    lastAfter = e.Field("digest-after");
    if (e.kind != "edit") continue;
    ++edits;
    lastEditBefore = e.Field("digest-before");
    lastEditAfter = lastAfter;
    long double before = 0, after = 0, largest = 0;
    for (const JournalAuthor& a : e.authors) {
      if (!a.before.empty()) {
        auto x = ValueOf(a.before);
        if (!x) Problem("edit " + e.id + ": a balance before that is no number");
        before += x.value_or(0);
      }
      if (!a.after.empty()) {
        auto x = ValueOf(a.after);
        if (!x) Problem("edit " + e.id + ": a balance after that is no number");
        after += x.value_or(0);
        largest = std::max(largest, fabsl(x.value_or(0)));
      }
    }
    if (fabsl(before - after) > ldexpl(largest, -40)) Problem("edit " + e.id + ": the balances after do not sum to the balances before");
  }
  if (status != ReadStatus::End) Problem("the journal is not whole at line " + std::to_string(reader.EntryLine()));
  if (lastAfter != now) Problem("the record is not what its last entry left");
  if (now == newDigest && oldDigest != newDigest && (lastEditBefore != oldDigest || lastEditAfter != newDigest))
    Problem("the record is new, but its last edit is not the one from OLD to NEW");

  std::printf("edits: %d\n", edits);
  return problems == 0 ? 0 : 1;
}
