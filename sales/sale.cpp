#include "sales/sale.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/pending_error.h"
#include "numbers/money.h"
#include "numbers/number_forms.h"
#include "numbers/number_words.h"
#include "base/worker.h"
#include "records/author_batch.h"
#include "records/record_layout.h"

bool TakeLineFailure(Failure& failure) {
  if (!ErrorPending()) return false;
  const int n = TakeError();
  const StreamFailure& noted = LastStreamFailure();
  failure = noted.code == n ? Failure{n, noted.path, noted.line, {}} : Failure{n, {}, 0, {}};
  return true;
}

namespace {

// A number word read whose value no Real6 holds.
Failure TooLargeWord() {
  const StreamFailure& word = LastNumberWord();
  return {205, word.path, word.word.empty() ? 0 : word.line, word.word.empty() ? "" : TooLargeWordItem};
}

// A result too large to keep, in the file of the number last read.
Failure TooLargeResult() { return {205, LastNumberWord().path, 0, {}}; }

// The pieces sold as the next sale reads them: the line the sale before
// wrote, fixed with no decimals.
Real6 SoldAsWritten(const Real6& sold) {
  const std::string text = FixedForm(sold.Value(), 0);
  const size_t a = text.find_first_not_of(' ');
  Real6 read;
  if (a == std::string::npos || ParseRealWordToReal6(std::string_view(text).substr(a), read) != Real6Reading::Read)
    return sold;
  return read;
}

// An author handed on to the worker that tells the listener beside the loop
// that reads the record (records/author_batch.h): the share and the count
// of the balances that follow it in the batch.
struct ToldHead {
  Real6 share;
  uint16_t balances = 0;
};

// The worker's work: the listener told of the authors of a batch.
Failure TellAuthors(SaleListener& listener, std::vector<Real6>& balances, std::string_view batch) {
  ToldHead head;
  while (!batch.empty()) {
    const std::string_view name = TakeAuthor(batch, head);
    balances.resize(head.balances);
    std::memcpy(static_cast<void*>(balances.data()), batch.data(), head.balances * sizeof(Real6));
    batch.remove_prefix(head.balances * sizeof(Real6));
    if (Failure f = listener.Author(name, head.share, balances)) return f;
  }
  return {};
}

// The authors: read, credited, their blocks written to the new content
// (when there is one), and the listener told, beside the loop by the teller
// (when there is one). The first failure ends the loop.
Failure SellToAuthors(TextStream& record, TextStream* newContent, Worker* teller, std::span<const int64_t> nets,
                      SaleListener& listener) {
  Failure f;
  std::vector<Real6> balances(nets.size() + 1);
  ShareMemo shares, forms;
  char shareText[FormBufferSize], afterText[FormBufferSize];
  std::string name;
  bool end = false;
  do {
    SkipSeparator(record);
    if (TakeLineFailure(f)) return f;
    ReadNameText(record, name);
    if (TakeLineFailure(f)) return f;
    Real6 share;
    bool fits = ReadReal6Text(record, share, &shares);
    if (TakeLineFailure(f)) return f;
    if (!fits) return TooLargeWord();
    fits = ReadReal6Text(record, balances[0]);
    if (TakeLineFailure(f)) return f;
    if (!fits) return TooLargeWord();
    for (size_t i = 0; i < nets.size(); ++i) {
      const std::optional<Real6> after = TryToReal6(SaleBalance(share, nets[i], balances[i]));
      if (!after) return TooLargeResult();
      balances[i + 1] = *after;
    }
    if (newContent != nullptr) {
      WriteSeparator(*newContent);
      WriteNameText(*newContent, name);
      WriteLine(*newContent, std::string_view(shareText, forms.ExponentChars(share, shareText)));
      WriteLine(*newContent, std::string_view(afterText, ExponentChars(balances.back(), afterText)));
      if (TakeLineFailure(f)) return f;
    }
    if (teller != nullptr) {
      AddAuthor(teller->Batch(), name, ToldHead{share, static_cast<uint16_t>(balances.size())});
      teller->Batch().append(reinterpret_cast<const char*>(balances.data()), balances.size() * sizeof(Real6));
      if (teller->Full())
        if ((f = teller->HandOn())) return f;  // the listener's failure
    } else if ((f = listener.Author(name, share, balances))) {
      return f;
    }
    end = AtRecordEnd(record);
    if (TakeLineFailure(f)) return f;
  } while (!end);
  return f;
}

}  // namespace

Failure MakeSales(TextStream& record, TextStream* newContent, std::span<const int32_t> counts,
                  SaleListener& listener) {
  Failure f;
  const std::string product = ReadNameText(record);
  if (TakeLineFailure(f)) return f;
  if (newContent != nullptr) {
    WriteNameText(*newContent, product);
    if (TakeLineFailure(f)) return f;
  }
  const int32_t price = ReadWholeText(record);
  if (TakeLineFailure(f)) return f;
  if (newContent != nullptr) {
    WriteWholeText(*newContent, price);
    if (TakeLineFailure(f)) return f;
  }
  std::vector<Real6> sold(1);
  const bool fits = ReadReal6Text(record, sold[0]);
  if (TakeLineFailure(f)) return f;
  if (!fits) return TooLargeWord();
  std::vector<int64_t> nets;
  for (const int32_t count : counts) {
    // Each sale after the first reads what the one before wrote.
    const Real6 before = sold.size() == 1 ? sold[0] : SoldAsWritten(sold.back());
    const std::optional<Real6> after = TryToReal6(before.Value() + static_cast<long double>(count));
    if (!after) return TooLargeResult();
    sold.push_back(*after);
    nets.push_back(SaleNet(count, price));
  }
  if (newContent != nullptr) {
    WriteFixedText(*newContent, sold.back().Value(), 0);
    if (TakeLineFailure(f)) return f;
  }
  if ((f = listener.Header({product, price, sold}))) return f;

  if (newContent == nullptr) return SellToAuthors(record, nullptr, nullptr, nets, listener);
  // A sale that writes the record tells the listener (its journal lines)
  // beside the loop: the listener is the worker's until it has finished.
  std::vector<Real6> told;
  Worker teller([&](std::string_view batch) { return TellAuthors(listener, told, batch); });
  f = SellToAuthors(record, newContent, &teller, nets, listener);
  // The authors handed on before a failure of the loop are told first; the
  // listener's own failure comes before the loop's.
  if (Failure w = teller.Finish()) return w;
  return f;
}
