// The listing of history written out on a thread of its own: the thread
// that reads the journal hands over each piece of the listing, in order, and
// goes on reading while the piece is written to the output and the summary.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "commands/history_summary.h"
#include "commands/output.h"

class ListingWriter {
 public:
  // summary: where every piece goes too (none: only to out).
  ListingWriter(Output& out, ListingSummary* summary);
  ListingWriter(const ListingWriter&) = delete;
  ListingWriter& operator=(const ListingWriter&) = delete;
  ~ListingWriter();  // Finish, what it throws dropped

  // shown goes to out, all to the summary; with filtered false, all goes to
  // both (shown is not used). Waits while Depth pieces are still unwritten.
  void Hand(std::string all, std::string shown, bool filtered);
  // Once every piece handed over is written: the thread ended, and what a
  // write threw (std::bad_alloc) thrown again here. Out and the summary are
  // the caller's again.
  void Finish();

 private:
  static constexpr size_t Depth = 8;
  struct Piece {
    std::string all, shown;
    bool filtered = false;
  };
  void Put(const Piece& piece);
  void Run() noexcept;

  Output& out_;
  ListingSummary* summary_;
  std::thread thread_;  // none: each piece written at once, on the caller's thread
  // Shared with the thread under mutex_.
  std::mutex mutex_;
  std::condition_variable handed_, written_;
  std::deque<Piece> pieces_;
  bool done_ = false;
  std::exception_ptr thrown_;
};
