/*
 * Makes one sale while its journal entry is being written. The listener turns what the sale tells
 * into journal fields as it arrives, so nothing is gathered, and passes it on to a second listener
 * if there is one. The new content goes to a temporary file, which is finished before the change
 * is prepared with it.
 */
#include "sales/sale_change.h"

#include "numbers/number_forms.h"
#include "records/record_layout.h"
#include "records/rewrite.h"

namespace {

// The sale's lines in the journal, in the order F4 has always written them.
class SaleEntry : public SaleListener {
 public:
  SaleEntry(JournalledChange& change, int32_t pieces, SaleListener* also)
      : change_(change), pieces_(pieces), also_(also) {}

  Failure Header(const SaleHeader& h) override {
    if (auto e = change_.Field("pieces", IntegerText(pieces_))) return e;
    if (auto e = change_.Field("price", IntegerText(h.price))) return e;
    if (auto e = change_.Field("sold-before", FixedForm(h.sold[0].Value(), 0))) return e;
    // MakeSale passes a single count, so sold holds exactly two values, before and after; the
    // balances of each author do likewise.
    if (auto e = change_.Field("sold-after", FixedForm(h.sold[1].Value(), 0))) return e;
    return also_ != nullptr ? also_->Header(h) : Failure{};
  }
  Failure Author(std::string_view name, const Real6& share, std::span<const Real6> balances) override {
    char shareText[FormBufferSize], beforeText[FormBufferSize], afterText[FormBufferSize];
    if (auto e = change_.Author(name, std::string_view(shareText, shares_.ExponentChars(share, shareText)),
                                std::string_view(beforeText, ExponentChars(balances[0], beforeText)),
                                std::string_view(afterText, ExponentChars(balances[1], afterText))))
      return e;
    // The journal comes first: if its line fails, also is not told of this author. This call may
    // come from a worker thread, as the sale writes new content.
    return also_ != nullptr ? also_->Author(name, share, balances) : Failure{};
  }

 private:
  JournalledChange& change_;
  int32_t pieces_;
  SaleListener* also_;
  ShareMemo shares_;  // the share forms made before
};

}  // namespace

Failure PrepareSale(TextStream& record, std::string_view name, int32_t pieces, std::time_t when,
                    JournalledChange& change, SaleListener* also) {
  if (auto e = change.Begin("sale", name, when, false)) return e;
  TextStream temp;
  if (auto e = CreateTempFile(temp)) return e;
  record.OpenRead();
  if (Failure f; TakeLineFailure(f)) return f;
  // Both streams are handed over once they are open and before the sale reads or writes its first
  // line.
  change.DigestStreams(record, temp);
  SaleEntry entry(change, pieces, also);
  if (auto e = MakeSale(record, &temp, pieces, entry)) return e;
  if (auto e = FinishTempFile(record, temp)) return e;
  return change.Prepare(TempFilePath);
}
