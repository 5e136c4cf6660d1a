// tvkjournalcheck: whether the records, the journal, the statement archive
// and print.txt of the working directory agree, for the fault tests.
//
//   tvkjournalcheck NAME=FIRST... [--print]
//
// NAME is a record in DISKY/, FIRST a copy of it as it was before the test's
// operations (the journal's first sight of it). Checks:
//   - the journal has only whole entries, each linked to the one before it
//     (journal/chain_proof.h), and nothing is unsettled (no
//     pending marker, no TempFile, no temporary statement);
//   - for every record, its entries form a chain: each entry's digest-before
//     and balances before are the previous entry's digest-after and balances
//     after, the first ones FIRST's, the last ones the record's now;
//   - a sale's balances after are the program's formula applied to the
//     entry's pieces, price, share and balance before, and its pieces sold
//     grow by the pieces;
//   - a payout pays what the program's rule pays, and paid + postage +
//     forfeited is exactly the balance before less the balance after; its
//     statement is in the archive and shows those amounts and the total;
//   - the archive holds exactly the journalled statements, and with --print
//     print.txt is the last of them byte for byte.
// Prints one line "entries: NAME=<sales>/<payouts> ..." and exits 0, or the
// first disagreements on standard error and exits 1.
#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "records/content_digest.h"
#include "journal/chain_proof.h"
#include "journal/journal.h"
#include "numbers/money.h"
#include "numbers/number_forms.h"
#include "numbers/real6.h"
#include "records/record_layout.h"
#include "journal/statement_archive.h"

namespace {

int problems = 0;

void Problem(const std::string& what) {
  if (++problems <= 20) std::fprintf(stderr, "tvkjournalcheck: %s\n", what.c_str());
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The Real6 a text form stands for (the record's own reading of it).
std::optional<Real6> ValueOf(std::string_view text) {
  size_t a = text.find_first_not_of(' ');
  if (a == std::string_view::npos) return std::nullopt;
  size_t b = text.find(' ', a);
  auto x = ParseRealWord(text.substr(a, b == std::string_view::npos ? b : b - a));
  if (!x) return std::nullopt;
  return TryToReal6(*x);
}

struct Author {
  Real6 share, balance;
};

// The authors of a record file, by its lines.
std::vector<Author> RecordAuthors(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  std::vector<Author> authors;
  for (size_t i = 3; i + 3 < lines.size(); i += 4) {
    auto share = ValueOf(lines[i + 2]), balance = ValueOf(lines[i + 3]);
    if (!share || !balance) {
      Problem("a record line that is no number: '" + lines[i + 2] + "' / '" + lines[i + 3] + "'");
      break;
    }
    authors.push_back({*share, *balance});
  }
  return authors;
}

std::string Digest(const std::string& bytes) {
  ContentDigest d;
  d.Add(bytes);
  return d.Hex();
}

struct Chain {
  std::string digest;
  std::vector<Author> authors;
  int sales = 0, payouts = 0;
};

void CheckSale(const JournalEntry& e, Chain& c, const std::string& where) {
  const auto pieces = ParseWholeWord(e.Field("pieces"));
  const auto price = ParseWholeWord(e.Field("price"));
  if (!pieces || !price) return Problem(where + ": no pieces or price");
  const int64_t net = SaleNet(*pieces, *price);
  for (size_t i = 0; i < e.authors.size() && i < c.authors.size(); ++i) {
    const auto share = ValueOf(e.authors[i].share), after = ValueOf(e.authors[i].after);
    if (!share || !after) return Problem(where + ": an author without numbers");
    const auto expected = TryToReal6(SaleBalance(*share, net, c.authors[i].balance));
    if (!expected || !(*expected == *after))
      Problem(where + ": author " + std::to_string(i + 1) + " is not credited by the formula");
    c.authors[i].balance = *after;
  }
  const auto before = ValueOf(e.Field("sold-before")), after = ValueOf(e.Field("sold-after"));
  if (!before || !after || after->Value() != before->Value() + *pieces)
    Problem(where + ": the pieces sold do not grow by the pieces");
}

void CheckPayout(const JournalEntry& e, Chain& c, const std::string& where) {
  int64_t total = 0;
  std::vector<std::string> paidTexts;
  for (size_t i = 0; i < e.authors.size() && i < c.authors.size(); ++i) {
    const JournalAuthor& a = e.authors[i];
    const auto after = ValueOf(a.after);
    const auto paid = ParseWholeWord(a.paid), postage = ParseWholeWord(a.postage);
    if (!after || !paid || !postage) return Problem(where + ": an author without numbers");
    const long double b = c.authors[i].balance.Value();
    const Payout rule = PayoutOf(b);
    if (*paid != rule.paid || *postage != rule.postage) Problem(where + ": author " + std::to_string(i + 1) + " is not paid by the rule");
    const long double rest = b - after->Value() - *paid - *postage;
    if (ExactDecimalForm(rest) != a.forfeited)
      Problem(where + ": author " + std::to_string(i + 1) + ": paid + postage + forfeited is not before - after");
    if (rule.payable ? after->Value() != 0 : !(*after == c.authors[i].balance))
      Problem(where + ": author " + std::to_string(i + 1) + " has a wrong balance after");
    total += *paid;
    paidTexts.push_back(a.paid);
    c.authors[i].balance = *after;
  }
  if (e.Field("paid-total") != IntegerForm(total)) Problem(where + ": paid-total is not the sum paid");
  // The statement shows the same amounts.
  const std::string name = e.Field("statement");
  const std::string statement = ReadAll(ArchivePath(name));
  if (name.empty() || !Exists(ArchivePath(name))) return Problem(where + ": its statement " + name + " is not archived");
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= statement.size()) {
    size_t end = statement.find("\r\n", start);
    if (end == std::string::npos) end = statement.size();
    lines.push_back(statement.substr(start, end - start));
    start = end + 2;
  }
  if (lines.size() != 11 + paidTexts.size() + 3) return Problem(where + ": its statement has the wrong number of lines");
  for (size_t i = 0; i < paidTexts.size(); ++i) {
    const std::string& l = lines[11 + i];
    const std::string tail = " " + paidTexts[i] + " Kc";
    if (l.size() < tail.size() || l.compare(l.size() - tail.size(), tail.size(), tail) != 0)
      Problem(where + ": its statement shows another amount for author " + std::to_string(i + 1));
  }
  const std::string& totalLine = lines[11 + paidTexts.size() + 1];
  const std::string tail = " " + IntegerForm(total) + ",- Kc";
  if (totalLine.size() < tail.size() || totalLine.compare(totalLine.size() - tail.size(), tail.size(), tail) != 0)
    Problem(where + ": its statement shows another total");
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, Chain> chains;
  bool checkPrint = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--print") {
      checkPrint = true;
      continue;
    }
    size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "usage: tvkjournalcheck NAME=FIRST... [--print]\n");
      return 2;
    }
    const std::string first = ReadAll(arg.substr(eq + 1));
    chains[arg.substr(0, eq)] = Chain{Digest(first), RecordAuthors(first)};
  }

  // Nothing unsettled.
  for (const char* leftover : {PendingPath, PendingTempPath, TempFilePath, StatementTempPath, EarlierStatementTempPath,
                                 ".print.txt.tvkplaty-new"})
    if (Exists(leftover)) Problem(std::string(leftover) + " is left");

  JournalReader reader;
  if (auto e = reader.Open()) Problem("the journal cannot be read: " + e.path);
  JournalEntry e;
  ReadStatus status;
  std::string lastStatement;
  std::set<std::string> statements;
  int n = 0;
  ChainProof proof(JournalPath, 0);
  ChainFinding broken;
  for (;;) {
    status = reader.Next(e);
    if (auto failed = proof.Take(reader, status, e, broken)) Problem("the chain cannot be proved: " + failed.path);
    if (status != ReadStatus::Entry) break;
    ++n;
    const std::string where = "entry " + std::to_string(n) + " (" + e.kind + " of " + e.record + ")";
    // Every entry the program writes links to the one before it.
    if (e.Field("chain").empty()) Problem(where + ": no link to the entry before it");
    if (broken.line > 0) Problem(where + ": " + broken.message);
    auto it = chains.find(e.record);
    if (e.kind == "recovery" || e.kind == "create") continue;
    if (it == chains.end()) {
      Problem(where + ": a record not named");
      continue;
    }
    Chain& c = it->second;
    if (e.Field("digest-before") != c.digest) Problem(where + ": digest-before is not the record's content before");
    if (e.authors.size() != c.authors.size()) {
      Problem(where + ": " + std::to_string(e.authors.size()) + " authors, the record has " +
              std::to_string(c.authors.size()));
      continue;
    }
    for (size_t i = 0; i < e.authors.size(); ++i) {
      const auto before = ValueOf(e.authors[i].before);
      if (!before || !(*before == c.authors[i].balance)) {
        Problem(where + ": author " + std::to_string(i + 1) + "'s balance before is not the previous after");
        break;
      }
    }
    if (e.kind == "sale") {
      CheckSale(e, c, where);
      ++c.sales;
    } else if (e.kind == "payout") {
      CheckPayout(e, c, where);
      ++c.payouts;
      lastStatement = e.Field("statement");
      if (!statements.insert(lastStatement).second) Problem(where + ": its statement name is used twice");
    } else {
      Problem(where + ": an unknown kind");
    }
    c.digest = e.Field("digest-after");
  }
  if (status != ReadStatus::End)
    Problem("the journal is not whole at line " + std::to_string(reader.EntryLine()) + " (status " +
            std::to_string(static_cast<int>(status)) + ")");

  std::string summary = "entries:";
  for (auto& [name, c] : chains) {
    const std::string now = ReadAll(RecordPath(name));
    if (Digest(now) != c.digest) Problem(name + ": the record is not what its last entry left");
    const auto authors = RecordAuthors(now);
    for (size_t i = 0; i < authors.size() && i < c.authors.size(); ++i)
      if (!(authors[i].balance == c.authors[i].balance)) {
        Problem(name + ": author " + std::to_string(i + 1) + "'s balance is not the last entry's after");
        break;
      }
    summary += " " + name + "=" + std::to_string(c.sales) + "/" + std::to_string(c.payouts);
  }

  // The archive: exactly the journalled statements, no temporary one.
  std::set<std::string> archived;
  if (DIR* d = ::opendir(StatementsDirectory)) {
    while (dirent* ent = ::readdir(d)) {
      std::string name = ent->d_name;
      if (name == "." || name == "..") continue;
      if (name[0] == '.') Problem("a temporary statement is left: " + name);
      else archived.insert(name);
    }
    ::closedir(d);
  }
  if (archived != statements)
    Problem("the archive holds " + std::to_string(archived.size()) + " statements, the journal names " +
            std::to_string(statements.size()));
  if (checkPrint && !lastStatement.empty() && ReadAll(PrintFilePath) != ReadAll(ArchivePath(lastStatement)))
    Problem("print.txt is not the last statement");

  std::printf("%s\n", summary.c_str());
  return problems == 0 ? 0 : 1;
}
