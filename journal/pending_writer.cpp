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
#include "records/text_stream.h"

PendingWriter::~PendingWriter() { Abandon(); }

void PendingWriter::EndBlocks() { blocks_.reset(); }

void PendingWriter::Close() {
  EndBlocks();
  if (markerFd_ >= 0) (void)CloseFile(markerFd_);
  if (journalFd_ >= 0) (void)CloseFile(journalFd_);
  markerFd_ = journalFd_ = -1;
}

void PendingWriter::Abandon() {
  // The block being written goes out before the journal is cut back (a
  // write after the cut would leave its bytes in the journal).
  EndBlocks();
  const bool marker = markerFd_ >= 0;
  // The marker goes only once the journal is as it was: otherwise it stays
  // for the next recovery, which cuts the journal back by it.
  const bool cut = !wrote_ || (journalFd_ >= 0 && !TruncateFile(journalFd_, written_.journalSize, JournalPath));
  Close();
  if (marker && cut) (void)RemoveFile(PendingTempPath);
}

JournalError PendingWriter::Create(std::string_view statementTemp, MarkerRole role) {
  Abandon();
  role_ = role;
  wrote_ = false;
  failure_ = {};
  unstarted_ = 0;
  blocks_.emplace([this](std::string_view block) { return WriteBlock(block); }, BlockSize, BlocksQueued);
  written_ = PendingMarker{};
  written_.statementTemp = statementTemp;
  written_.inJournal = true;
  if (auto e = RemoveIfPresent(PendingTempPath)) return e;
  bool created = false;
  if (auto e = OpenJournal(journalFd_, created)) return e;
  journalCreated_ = created;
  struct stat st;
  if (auto e = StatOpenFile(journalFd_, st, JournalPath)) return e;
  written_.journalSize = st.st_size;
  if (auto e = OpenFile(PendingTempPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, markerFd_, "create", 0666)) return e;
  const std::string line = "PENDING\t" + std::to_string(written_.journalSize) + "\t" +
                           (statementTemp.empty() ? std::string("-") : EscapeText(statementTemp)) + "\n";
  if (auto e = WriteAll(markerFd_, line, PendingTempPath)) return e;
  if (role_ == MarkerRole::CommitPoint) {
    // The size to cut back to is on the disk before the journal grows, and
    // so is the marker's name: the marker in place is the commit point, and
    // one lost with the power would leave what follows of the entry in the
    // journal for good.
    if (auto e = SyncFileData(markerFd_, PendingTempPath)) return e;
    if (auto e = SyncDirectory(JournalDirectory)) return e;
  }
  // As a hint the line is not synced: a program killed from here on leaves
  // it, with the kernel's copy of every file, for the next recovery to cut
  // the journal back by. A power loss may take it, and with it what the
  // entry had of the disk but its synced part; a torn tail the marker no
  // longer names is found by recovery in the journal itself
  // (FindUnfinishedEntry).
  std::string& out = Out();
  if (auto e = Lead(journalFd_, out)) return e;
  if (auto e = ChainLink(JournalPath, written_.journalSize, out, chain_)) return e;
  leadInBlock_ = out.size();
  out.reserve(BlockSize + 64 * 1024);
  check_.Reset();
  written_.entryOffset = written_.journalSize + static_cast<int64_t>(out.size());
  return {};
}

// On the block writer's thread, or on the caller's for the last block (and
// for the only one of a small entry). A block is in the check once it is
// written, as the reader of the journal will find it.
Failure PendingWriter::WriteBlock(std::string_view block) {
  if (Failure f = WriteAll(journalFd_, block, JournalPath)) return f;
  check_.Add(block.substr(leadInBlock_));
  leadInBlock_ = 0;
  NoteWritten(journalFd_, static_cast<int64_t>(block.size()), unstarted_);
  return {};
}

JournalError PendingWriter::WriteOut() {
  if (failure_) return failure_;
  if (!Out().empty()) wrote_ = true;
  failure_ = blocks_->Finish();
  return failure_;
}

JournalError PendingWriter::Added(size_t had) {
  written_.entryLength += static_cast<int64_t>(Out().size() - had);
  if (!blocks_->Full()) return {};
  wrote_ = true;  // before the write is made: Abandon cuts back whatever became of it
  failure_ = blocks_->HandOn();
  return failure_;
}

JournalError PendingWriter::Write(std::string_view bytes) {
  if (markerFd_ < 0) return {103, PendingTempPath, "write"};
  if (failure_) return failure_;
  std::string& out = Out();
  const size_t had = out.size();
  out += bytes;
  return Added(had);
}

JournalError PendingWriter::AuthorLine(std::string_view name, std::string_view share, std::string_view before,
                                       std::string_view after, std::string_view paid, std::string_view postage,
                                       std::string_view forfeited) {
  if (markerFd_ < 0) return {103, PendingTempPath, "write"};
  if (failure_) return failure_;
  std::string& out = Out();
  const size_t had = out.size();
  AppendAuthorLine(out, name, share, before, after, paid, postage, forfeited);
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
  // The entry, to the line before END, on the disk before the commit point:
  // after a power loss it is what says that the change was under way and
  // what it did (recovery finds it as the journal's unfinished tail when
  // the marker is gone).
  if (auto e = SyncFile(journalFd_, JournalPath)) return e;
  // A new journal's name too (its directory holds no other change's sync).
  if (role_ == MarkerRole::Hint && journalCreated_)
    if (auto e = SyncDirectory(JournalDirectory)) return e;
  // "END\t<lines>\t<check>\n": the marker keeps its two figures.
  std::string_view figures = endLine.substr(std::min<size_t>(4, endLine.size()));
  if (!figures.empty() && figures.back() == '\n') figures.remove_suffix(1);
  written_.endLine = endLine;
  const std::string line = "JOURNAL\t" + std::to_string(written_.entryOffset) + "\t" +
                           std::to_string(written_.entryLength) + "\t" + std::string(figures) + "\n";
  if (auto e = WriteAll(markerFd_, line, PendingTempPath)) return e;
  if (role_ == MarkerRole::CommitPoint)
    if (auto e = SyncFile(markerFd_, PendingTempPath)) return e;
  // Renamed whole: a program killed from here on leaves the marker in place
  // (as a hint, only the kernel holds the name, which is all a kill needs).
  if (auto e = RenameFile(PendingTempPath, PendingPath)) return e;  // Abandon cuts the journal back
  // In place: from here the marker and its entry are recovery's, whatever fails.
  Close();
  if (role_ == MarkerRole::Hint) return {};
  return SyncDirectory(JournalDirectory);
}
