#include "journal/pending_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/dos_error.h"
#include "journal/entry_writer.h"
#include "journal/journal_file.h"
#include "journal/text_escape.h"
#include "records/text_stream.h"

namespace {

JournalError CallFailure(int err, const std::string& path, const char* item) {
  return {ErrorNumberFor(err), path, item};
}

// The blocks written to the journal.
constexpr size_t OutBlockSize = 64 * 1024;

}  // namespace

PendingWriter::~PendingWriter() { Abandon(); }

void PendingWriter::Close() {
  if (markerFd_ >= 0) ::close(markerFd_);
  if (journalFd_ >= 0) ::close(journalFd_);
  markerFd_ = journalFd_ = -1;
  out_.clear();
}

void PendingWriter::Abandon() {
  const bool marker = markerFd_ >= 0;
  // The marker goes only once the journal is as it was: otherwise it stays
  // for the next recovery, which cuts the journal back by it.
  const bool cut = !wrote_ || (journalFd_ >= 0 && ::ftruncate(journalFd_, written_.journalSize) == 0);
  Close();
  if (marker && cut) (void)::unlink(PendingTempPath);
}

JournalError PendingWriter::Create(std::string_view statementTemp) {
  Abandon();
  wrote_ = false;
  error_ = 0;
  unstarted_ = 0;
  written_ = PendingMarker{};
  written_.statementTemp = statementTemp;
  written_.inJournal = true;
  if (::unlink(PendingTempPath) != 0 && errno != ENOENT) return CallFailure(errno, PendingTempPath, "unlink");
  bool created = false;
  if (auto e = OpenJournal(journalFd_, created)) return e;
  struct stat st;
  if (::fstat(journalFd_, &st) != 0) return CallFailure(errno, JournalPath, "stat");
  written_.journalSize = st.st_size;
  markerFd_ = Retried([] { return ::open(PendingTempPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
  if (markerFd_ < 0) return CallFailure(errno, PendingTempPath, "create");
  // The size to cut back to is on the disk before the journal grows.
  const std::string line = "PENDING\t" + std::to_string(written_.journalSize) + "\t" +
                           (statementTemp.empty() ? std::string("-") : EscapeText(statementTemp)) + "\n";
  if (!WriteAll(markerFd_, line)) return CallFailure(errno, PendingTempPath, "write");
  if (Retried([&] { return ::fdatasync(markerFd_); }) != 0) return CallFailure(errno, PendingTempPath, "sync");
  if (auto e = Lead(journalFd_, out_)) return e;
  leadInOut_ = out_.size();
  out_.reserve(OutBlockSize + 64 * 1024);
  check_ = ContentDigest{};
  written_.entryOffset = written_.journalSize + static_cast<int64_t>(out_.size());
  return {};
}

JournalError PendingWriter::WriteFailure() const { return CallFailure(error_, JournalPath, "write"); }

JournalError PendingWriter::WriteOut() {
  if (error_ != 0) return WriteFailure();
  if (out_.empty()) return {};
  wrote_ = true;
  if (!WriteAll(journalFd_, out_)) {
    error_ = errno;
    return WriteFailure();
  }
  check_.Add(std::string_view(out_).substr(leadInOut_));
  leadInOut_ = 0;
  NoteWritten(journalFd_, static_cast<int64_t>(out_.size()), unstarted_);
  out_.clear();
  return {};
}

JournalError PendingWriter::Added(size_t had) {
  written_.entryLength += static_cast<int64_t>(out_.size() - had);
  if (out_.size() >= OutBlockSize) return WriteOut();
  return {};
}

JournalError PendingWriter::Write(std::string_view bytes) {
  if (markerFd_ < 0) return {103, PendingTempPath, "write"};
  if (error_ != 0) return WriteFailure();
  const size_t had = out_.size();
  out_ += bytes;
  return Added(had);
}

JournalError PendingWriter::AuthorLine(std::string_view name, std::string_view share, std::string_view before,
                                       std::string_view after, std::string_view paid, std::string_view postage,
                                       std::string_view forfeited) {
  if (markerFd_ < 0) return {103, PendingTempPath, "write"};
  if (error_ != 0) return WriteFailure();
  const size_t had = out_.size();
  AppendAuthorLine(out_, name, share, before, after, paid, postage, forfeited);
  return Added(had);
}

JournalError PendingWriter::EntryCheck(std::string& check) {
  if (markerFd_ < 0) return {103, PendingTempPath, "write"};
  if (auto e = WriteOut()) return e;
  check = check_.Hex();
  return {};
}

JournalError PendingWriter::Commit(std::string_view endLine) {
  if (markerFd_ < 0) return {103, PendingTempPath, "write"};
  if (auto e = WriteOut()) return e;
  if (Retried([&] { return ::fsync(journalFd_); }) != 0) return CallFailure(errno, JournalPath, "sync");
  // "END\t<lines>\t<check>\n": the marker keeps its two figures.
  std::string_view figures = endLine.substr(std::min<size_t>(4, endLine.size()));
  if (!figures.empty() && figures.back() == '\n') figures.remove_suffix(1);
  written_.endLine = endLine;
  const std::string line = "JOURNAL\t" + std::to_string(written_.entryOffset) + "\t" +
                           std::to_string(written_.entryLength) + "\t" + std::string(figures) + "\n";
  if (!WriteAll(markerFd_, line)) return CallFailure(errno, PendingTempPath, "write");
  if (Retried([&] { return ::fsync(markerFd_); }) != 0) return CallFailure(errno, PendingTempPath, "sync");
  if (Retried([] { return ::rename(PendingTempPath, PendingPath); }) != 0)
    return CallFailure(errno, PendingPath, "rename");  // Abandon cuts the journal back
  // In place: from here the marker and its entry are recovery's, whatever fails.
  Close();
  return SyncDirectory(JournalDirectory);
}
