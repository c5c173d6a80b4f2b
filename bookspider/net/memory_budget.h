#pragma once

#include <cstddef>

namespace bookspider {

// The bytes a download run may hold at once for chapter bodies and their
// parsing. Used on the run's loop thread only. A refused request is
// remembered, so the loop knows that someone waits for room.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::size_t capacity) : capacity_(capacity) {}

  // Takes `bytes` when that leaves at least `keep_free` beside them.
  bool try_take(std::size_t bytes, std::size_t keep_free = 0) {
    if (bytes > capacity_ - used_ || keep_free > capacity_ - used_ - bytes) {
      refused_ = true;
      return false;
    }
    used_ += bytes;
    return true;
  }
  void give(std::size_t bytes) { used_ -= bytes; }

  std::size_t capacity() const { return capacity_; }
  std::size_t available() const { return capacity_ - used_; }
  // Whether a request was refused since the last call; clears the mark.
  bool take_refused() {
    const bool refused = refused_;
    refused_ = false;
    return refused;
  }

 private:
  std::size_t capacity_;
  std::size_t used_ = 0;
  bool refused_ = false;
};

}  // namespace bookspider
