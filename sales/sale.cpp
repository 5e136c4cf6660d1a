#include "sales/sale.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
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

// An author handed on to the workers beside the loop that reads the record
// (records/author_batch.h): the share and the count of the balances that
// follow it in the batch.
struct SoldHead {
  Real6 share;
  uint16_t balances = 0;
};

// The first author of a batch, taken off it: the name (in the batch), the
// share and the balances.
std::string_view TakeSold(std::string_view& batch, Real6& share, std::vector<Real6>& balances) {
  SoldHead head;
  const std::string_view name = TakeAuthor(batch, head);
  share = head.share;
  balances.resize(head.balances);
  std::memcpy(static_cast<void*>(balances.data()), batch.data(), head.balances * sizeof(Real6));
  batch.remove_prefix(head.balances * sizeof(Real6));
  return name;
}

// A worker's part of the sale: what it makes of each author of a batch, and
// the author (counted from the record's first, over all its batches) its
// failure came at, if it failed.
class SalePart {
 public:
  static constexpr size_t NoAuthor = SIZE_MAX;
  size_t failedAt = NoAuthor;

 protected:
  template <typename Each>
  Failure EachAuthor(std::string_view batch, Each each) {
    Real6 share;
    while (!batch.empty()) {
      const std::string_view name = TakeSold(batch, share, balances_);
      if (Failure f = each(name, share, balances_)) {
        failedAt = next_;
        return f;
      }
      ++next_;
    }
    return {};
  }

 private:
  size_t next_ = 0;
  std::vector<Real6> balances_;
};

// The record's new blocks: the name, the share and the last balance.
class BlockWriter : public SalePart {
 public:
  explicit BlockWriter(TextStream& content) : content_(content) {}
  Failure operator()(std::string_view batch) {
    return EachAuthor(batch, [&](std::string_view name, const Real6& share, std::span<const Real6> balances) {
      WriteSeparator(content_);
      WriteNameText(content_, name);
      WriteLine(content_, std::string_view(shareText_, forms_.ExponentChars(share, shareText_)));
      WriteLine(content_, std::string_view(afterText_, ExponentChars(balances.back(), afterText_)));
      Failure f;
      TakeLineFailure(f);
      return f;
    });
  }

 private:
  TextStream& content_;
  ShareMemo forms_;
  char shareText_[FormBufferSize], afterText_[FormBufferSize];
};

// The listener told of every author.
class Teller : public SalePart {
 public:
  explicit Teller(SaleListener& listener) : listener_(listener) {}
  Failure operator()(std::string_view batch) {
    return EachAuthor(batch, [&](std::string_view name, const Real6& share, std::span<const Real6> balances) {
      return listener_.Author(name, share, balances);
    });
  }

 private:
  SaleListener& listener_;
};

// The two workers given the same batches: the reading fills the writer's,
// which is copied to the teller's when it is handed on.
struct SaleWorkers {
  Worker& writer;
  Worker& teller;
  std::string& Batch() { return writer.Batch(); }
  // Both given the batch; the first failure either has met, if any.
  Failure HandOn() {
    teller.Batch() = writer.Batch();
    const Failure w = writer.HandOn();
    const Failure t = teller.HandOn();
    return w ? w : t;
  }
};

// The authors: read and credited, then handed on to the workers (when there
// are any) or told to the listener here. The first failure ends the loop.
Failure SellToAuthors(TextStream& record, SaleWorkers* workers, std::span<const int64_t> nets,
                      SaleListener& listener) {
  Failure f;
  std::vector<Real6> balances(nets.size() + 1);
  ShareMemo shares;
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
    if (workers != nullptr) {
      std::string& batch = workers->Batch();
      AddAuthor(batch, name, SoldHead{share, static_cast<uint16_t>(balances.size())});
      batch.append(reinterpret_cast<const char*>(balances.data()), balances.size() * sizeof(Real6));
      if (workers->writer.Full())
        if (workers->HandOn()) return {};  // a worker's failure, which Finish gives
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

  if (newContent == nullptr) return SellToAuthors(record, nullptr, nets, listener);
  // A sale that writes the record reads it on this thread and hands each
  // author on to two workers beside it (base/worker.h; a record of one batch
  // is made on this thread, after its reading): one writes the new content,
  // the other tells the listener (its journal lines). The new content and
  // the listener are theirs until they have finished.
  BlockWriter blocks(*newContent);
  Teller told(listener);
  Worker writer([&](std::string_view batch) { return blocks(batch); });
  Worker teller([&](std::string_view batch) { return told(batch); });
  SaleWorkers workers{writer, teller};
  f = SellToAuthors(record, &workers, nets, listener);
  teller.Batch() = writer.Batch();
  const Failure write = writer.Finish();
  const Failure tell = teller.Finish();
  // The failure is the one of the first author that met one, as a single
  // loop that reads, writes and then tells each author would stop at: the
  // listener's if it came before the block of the same author failed to be
  // written, then the write's, then the listener's again; every author a
  // worker was given was read before the reading failed, if it did.
  if (tell && told.failedAt < blocks.failedAt) return tell;
  if (write) return write;
  if (tell) return tell;
  return f;
}
