/*
 * Moves the writing of a listing onto a second thread through a bounded queue: Hand adds pieces at
 * the back, Run takes them from the front and gives them to Put, and Finish ends the thread. The
 * queue and done_ change only under mutex_. Without a thread, Hand calls Put itself.
 */
#include "commands/history_writer.h"

#include <system_error>
#include <utility>

ListingWriter::ListingWriter(Output& out, ListingSummary* summary) : out_(out), summary_(summary) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread: every piece is written where it is handed over.
  }
}

ListingWriter::~ListingWriter() {
  try {
    Finish();
  } catch (...) {
  }
}

void ListingWriter::Put(const Piece& piece) {
  out_.Write(piece.filtered ? piece.shown : piece.all);
  if (summary_ != nullptr) summary_->Add(piece.all);
}

void ListingWriter::Hand(std::string all, std::string shown, bool filtered) {
  Piece piece{std::move(all), std::move(shown), filtered};
  if (!thread_.joinable()) {
    Put(piece);
    return;
  }
  std::unique_lock lock(mutex_);
  written_.wait(lock, [&] { return pieces_.size() < Depth; });
  pieces_.push_back(std::move(piece));
  handed_.notify_one();
}

void ListingWriter::Run() noexcept {
  std::unique_lock lock(mutex_);
  for (;;) {
    handed_.wait(lock, [&] { return done_ || !pieces_.empty(); });
    // Empty here means done_ is set, so pieces still queued at Finish are written first.
    if (pieces_.empty()) return;
    Piece piece = std::move(pieces_.front());
    pieces_.pop_front();
    lock.unlock();
    // After a throw the rest is dropped: the caller fails the listing.
    if (!thrown_) {
      try {
        Put(piece);
      } catch (...) {
        thrown_ = std::current_exception();
      }
    }
    piece = Piece{};  // its room given back outside the lock
    lock.lock();
    written_.notify_all();
  }
}

void ListingWriter::Finish() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    handed_.notify_one();
    thread_.join();
  }
  // After the join thrown_ needs no lock; the exchange clears it, so the destructor's second
  // Finish does not throw it again.
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}
