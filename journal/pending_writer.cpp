#include "journal/pending_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/dos_error.h"
#include "files/file_calls.h"
#include "files/file_io.h"
#include "journal/entry_writer.h"
#include "journal/journal_chain.h"
#include "journal/journal_file.h"
#include "journal/text_escape.h"
#include "numbers/exact_decimal.h"
#include "records/text_stream.h"

namespace {


// The blocks the journal's thread writes.
constexpr size_t OutBlockSize = 64 * 1024;

}  // namespace

PendingWriter::~PendingWriter() { Stop(); }  // worker_ ends its thread

void PendingWriter::Stop() {
  Abandon();
  worker_.Stop();
}

void PendingWriter::Close() {
  // What is not handed on is dropped; what is, waited for.
  Batch().clear();
  (void)worker_.Finish();
  if (markerFd_ >= 0) (void)CloseFile(markerFd_);
  if (journalFd_ >= 0) (void)CloseFile(journalFd_);
  markerFd_ = journalFd_ = -1;
  out_.clear();
}

void PendingWriter::Abandon() {
  const bool marker = markerFd_ >= 0;
  Batch().clear();
  (void)worker_.Finish();  // the worker idle, the journal as far as it wrote
  // The marker goes only once the journal is as it was: otherwise it stays
  // for the next recovery, which cuts the journal back by it.
  const bool cut = !wrote_ || (journalFd_ >= 0 && !TruncateFile(journalFd_, written_.journalSize, JournalPath));
  Close();
  if (marker && cut) (void)RemoveFile(PendingTempPath);
}

JournalError PendingWriter::Create(std::string_view statementTemp) {
  Abandon();
  worker_.Reset();
  wrote_ = false;
  error_ = 0;
  unstarted_ = 0;
  written_ = PendingMarker{};
  written_.statementTemp = statementTemp;
  written_.inJournal = true;
  if (auto e = RemoveIfPresent(PendingTempPath)) return e;
  bool created = false;
  if (auto e = OpenJournal(journalFd_, created)) return e;
  struct stat st;
  if (auto e = StatOpenFile(journalFd_, st, JournalPath)) return e;
  written_.journalSize = st.st_size;
  if (auto e = OpenFile(PendingTempPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, markerFd_, "create", 0666)) return e;
  // The size to cut back to is on the disk before the journal grows, and so
  // is the marker's name: a marker lost with the power leaves what follows of
  // the entry in the journal for good.
  const std::string line = "PENDING\t" + std::to_string(written_.journalSize) + "\t" +
                           (statementTemp.empty() ? std::string("-") : EscapeText(statementTemp)) + "\n";
  if (auto e = WriteAll(markerFd_, line, PendingTempPath)) return e;
  if (auto e = SyncFileData(markerFd_, PendingTempPath)) return e;
  if (auto e = SyncDirectory(JournalDirectory)) return e;
  if (auto e = Lead(journalFd_, out_)) return e;
  if (auto e = ChainLink(JournalPath, written_.journalSize, out_, chain_)) return e;
  leadInOut_ = out_.size();
  // The batches keep one size, whatever the record's: handed on when full.
  Batch().reserve(BatchSize + 64 * 1024);
  check_.Reset();
  written_.entryOffset = written_.journalSize + static_cast<int64_t>(out_.size());
  return {};
}

namespace {

// The records of a batch: 'T', a 4-byte length and the text; 'A', a sale's
// author line: the name (4-byte length) and the 6 bytes each of the share,
// the balance before and the balance after; 'P', a payout's line of an
// author paid: the name, the share, the balance before, paid and postage (4
// bytes each) and the bytes of the fraction forfeited; 'U', a payout's line
// of an author not paid: the name, the share and the balance. Lengths and
// whole numbers low byte first.
void PutLength(std::string& to, size_t n, int bytes) {
  for (int i = 0; i < bytes; ++i) to += static_cast<char>((n >> (8 * i)) & 0xFF);
}

size_t TakeLength(std::string_view& from, int bytes) {
  size_t n = 0;
  for (int i = 0; i < bytes; ++i) n |= size_t{static_cast<unsigned char>(from[static_cast<size_t>(i)])} << (8 * i);
  from.remove_prefix(static_cast<size_t>(bytes));
  return n;
}

std::string_view TakeBytes(std::string_view& from, size_t n) {
  std::string_view taken = from.substr(0, n);
  from.remove_prefix(n);
  return taken;
}

}  // namespace

void PendingWriter::WriteOut() {
  if (out_.empty() || error_ != 0) return;
  if (WriteAll(journalFd_, out_, JournalPath)) {
    error_ = errno;
    return;
  }
  check_.Add(std::string_view(out_).substr(leadInOut_));
  leadInOut_ = 0;
  NoteWritten(journalFd_, static_cast<int64_t>(out_.size()), unstarted_);
  out_.clear();
}

bool PendingWriter::Make(std::string_view batch) {
  char shareText[FormBufferSize], before[FormBufferSize], afterText[FormBufferSize];
  while (!batch.empty() && error_ == 0) {
    const char kind = batch[0];
    if (batch.size() > 1024) __builtin_prefetch(batch.data() + 1024);
    batch.remove_prefix(1);
    const size_t had = out_.size();
    if (kind == 'T') {
      out_ += TakeBytes(batch, TakeLength(batch, 4));
    } else {
      const std::string_view name = TakeBytes(batch, TakeLength(batch, 4));
      Real6 share, balance;
      for (Real6* value : {&share, &balance}) std::memcpy(value->bytes.data(), TakeBytes(batch, 6).data(), 6);
      const std::string_view shareForm(shareText, shareForms_.ExponentChars(share, shareText));
      const std::string_view beforeForm(before, ExponentChars(balance, before));
      if (kind == 'A') {
        Real6 after;
        std::memcpy(after.bytes.data(), TakeBytes(batch, 6).data(), 6);
        AppendAuthorLine(out_, name, shareForm, beforeForm, std::string_view(afterText, ExponentChars(after, afterText)),
                         {}, {}, {});
      } else if (kind == 'U') {
        AppendAuthorLine(out_, name, shareForm, beforeForm, beforeForm, "0", "0", "0");
      } else {  // 'P'
        const auto paid = static_cast<int32_t>(static_cast<uint32_t>(TakeLength(batch, 4)));
        const auto postage = static_cast<int32_t>(static_cast<uint32_t>(TakeLength(batch, 4)));
        long double forfeited = 0;
        std::memcpy(&forfeited, batch.data(), sizeof forfeited);
        batch.remove_prefix(sizeof forfeited);
        char paidText[FormBufferSize], postageText[FormBufferSize];
        AppendAuthorLine(out_, name, shareForm, beforeForm, "0", std::string_view(paidText, IntegerChars(paid, paidText)),
                         std::string_view(postageText, IntegerChars(postage, postageText)),
                         ExactDecimalForm(forfeited));
      }
    }
    written_.entryLength += static_cast<int64_t>(out_.size() - had);
    if (out_.size() >= OutBlockSize) WriteOut();
  }
  return error_ == 0;
}

JournalError PendingWriter::WriteFailure() const {
  if (const Failure& thrown = worker_.Thrown()) return {thrown.code, JournalPath, thrown.item};
  return {ErrorNumberFor(error_), JournalPath, "write"};
}

JournalError PendingWriter::HandOn() {
  if (Batch().empty()) return {};
  wrote_ = true;
  if (!worker_.HandOn()) return WriteFailure();  // the worker is idle: error_ is its last word
  return {};
}

JournalError PendingWriter::Write(std::string_view bytes) {
  if (markerFd_ < 0) return {103, PendingTempPath, "write"};
  std::string& batch = Batch();
  batch += 'T';
  PutLength(batch, bytes.size(), 4);
  batch += bytes;
  if (batch.size() >= BatchSize) return HandOn();
  return {};
}

namespace {

// An author's record in a batch, up to its figures: its kind, the name's
// length and the name, the share and the balance.
void PutAuthor(std::string& batch, char kind, std::string_view name, const Real6& share, const Real6& balance) {
  char head[5];
  head[0] = kind;
  for (int i = 0; i < 4; ++i) head[1 + i] = static_cast<char>((name.size() >> (8 * i)) & 0xFF);
  char values[12];
  std::memcpy(values, share.bytes.data(), 6);
  std::memcpy(values + 6, balance.bytes.data(), 6);
  batch.append(head, 5).append(name).append(values, 12);
}

}  // namespace

JournalError PendingWriter::SaleAuthor(std::string_view name, const Real6& share, const Real6& before,
                                       const Real6& after) {
  if (markerFd_ < 0) return {103, PendingTempPath, "write"};
  PutAuthor(Batch(), 'A', name, share, before);
  Batch().append(reinterpret_cast<const char*>(after.bytes.data()), 6);
  if (Batch().size() >= BatchSize) return HandOn();
  return {};
}

JournalError PendingWriter::PaidAuthor(std::string_view name, const Real6& share, const Real6& before,
                                       int32_t paid, int32_t postage, long double forfeited) {
  if (markerFd_ < 0) return {103, PendingTempPath, "write"};
  PutAuthor(Batch(), 'P', name, share, before);
  char tail[8 + sizeof forfeited];
  size_t at = 0;
  for (uint32_t n : {static_cast<uint32_t>(paid), static_cast<uint32_t>(postage)})
    for (int i = 0; i < 4; ++i) tail[at++] = static_cast<char>((n >> (8 * i)) & 0xFF);
  std::memcpy(tail + at, &forfeited, sizeof forfeited);
  at += sizeof forfeited;
  Batch().append(tail, at);
  if (Batch().size() >= BatchSize) return HandOn();
  return {};
}

JournalError PendingWriter::UnpaidAuthor(std::string_view name, const Real6& share, const Real6& balance) {
  if (markerFd_ < 0) return {103, PendingTempPath, "write"};
  PutAuthor(Batch(), 'U', name, share, balance);
  if (Batch().size() >= BatchSize) return HandOn();
  return {};
}

JournalError PendingWriter::Drain() {
  if (markerFd_ < 0) return {103, PendingTempPath, "write"};
  if (!Batch().empty()) wrote_ = true;
  if (!worker_.Finish()) return WriteFailure();
  WriteOut();  // the worker is idle: its last block, written here
  if (error_ != 0) return WriteFailure();
  return {};
}

JournalError PendingWriter::EntryCheck(std::string& check) {
  if (auto e = Drain()) return e;
  check = check_.Hex();
  return {};
}

JournalError PendingWriter::Commit(std::string_view endLine) {
  if (auto e = Drain()) return e;
  if (auto e = SyncFile(journalFd_, JournalPath)) return e;
  // "END\t<lines>\t<check>\n": the marker keeps its two figures.
  std::string_view figures = endLine.substr(std::min<size_t>(4, endLine.size()));
  if (!figures.empty() && figures.back() == '\n') figures.remove_suffix(1);
  written_.endLine = endLine;
  const std::string line = "JOURNAL\t" + std::to_string(written_.entryOffset) + "\t" +
                           std::to_string(written_.entryLength) + "\t" + std::string(figures) + "\n";
  if (auto e = WriteAll(markerFd_, line, PendingTempPath)) return e;
  if (auto e = SyncFile(markerFd_, PendingTempPath)) return e;
  if (auto e = RenameFile(PendingTempPath, PendingPath)) return e;  // Abandon cuts the journal back
  // In place: from here the marker and its entry are recovery's, whatever fails.
  Close();
  return SyncDirectory(JournalDirectory);
}
