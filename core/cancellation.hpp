#pragma once
// A request to stop a blocking wait, made from another thread. A waiter
// polls `fd()` beside what it waits for: it becomes readable on `cancel()`
// and stays so.

#include <atomic>

#include "core/fd.hpp"

namespace vandorelle::core {

class Cancellation {
 public:
  Cancellation();
  Cancellation(const Cancellation&) = delete;
  Cancellation& operator=(const Cancellation&) = delete;

  // Safe from any thread, any number of times.
  void cancel();
  bool cancelled() const { return cancelled_.load(); }
  int fd() const { return event_.get(); }

 private:
  UniqueFd event_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace vandorelle::core
