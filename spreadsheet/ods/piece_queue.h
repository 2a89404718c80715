// Pieces of a part handed from one thread to another, so that inflating, rewriting and deflating run at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

namespace spreadsheet::ods {

// At most `capacity` pieces wait, which bounds the memory between the two threads.
class PieceQueue {
 public:
  explicit PieceQueue(std::size_t capacity) : capacity_(capacity) {}

  // Producer: false when the consumer has given up (the producer then stops).
  bool Push(std::string piece) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return pieces_.size() < capacity_ || abandoned_; });
    if (abandoned_) return false;
    pieces_.push_back(std::move(piece));
    ready_.notify_one();
    return true;
  }

  // No more pieces; `error` when the producer failed (a first error is kept).
  void Close(const std::exception_ptr& error = nullptr) {
    std::lock_guard lock(mutex_);
    closed_ = true;
    if (error && !error_) error_ = error;
    ready_.notify_one();
  }

  // Consumer: the next piece, or nullopt once the producer closed and everything was taken.
  std::optional<std::string> Pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !pieces_.empty() || closed_; });
    if (pieces_.empty()) return std::nullopt;
    std::string piece = std::move(pieces_.front());
    pieces_.pop_front();
    room_.notify_one();
    return piece;
  }

  // Consumer: takes no more; a waiting producer is released.
  void Abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    pieces_.clear();
    room_.notify_all();
  }

  std::exception_ptr error() {
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<std::string> pieces_;
  bool closed_ = false, abandoned_ = false;
  std::exception_ptr error_;
};

}  // namespace spreadsheet::ods
