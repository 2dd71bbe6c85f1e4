// The release thread: it takes what arrives, frees what it alone holds and
// looks again at the rest now and then. Started at the first release and
// never stopped or destroyed, so that it may still be freeing while the
// program ends.

#include "app-logic/state/release.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace vandorelle::app_logic::state {
namespace {

// How often objects still held elsewhere are looked at again.
constexpr auto kLookAgainAfter = std::chrono::milliseconds(200);

class ReleaseThread {
 public:
  ReleaseThread() { std::thread([this] { loop(); }).detach(); }

  void push(std::shared_ptr<const void> object, bool give_back) {
    {
      std::lock_guard lock(mutex_);
      arrived_.push_back({std::move(object), give_back});
    }
    changed_.notify_all();
  }

  void wait() {
    std::unique_lock lock(mutex_);
    // A pass begun before this call may have missed the latest arrivals.
    const auto target = passes_ + 2;
    wanted_ = std::max(wanted_, target);
    changed_.notify_all();
    changed_.wait(lock, [&] { return passes_ >= target; });
  }

 private:
  struct Held {
    std::shared_ptr<const void> object;
    bool give_back = false;
  };

  void loop() {
    std::vector<Held> held;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        const auto woken = [&] { return !arrived_.empty() || passes_ < wanted_; };
        if (held.empty()) {
          changed_.wait(lock, woken);
        } else {
          changed_.wait_for(lock, kLookAgainAfter, woken);
        }
        for (auto& h : arrived_) held.push_back(std::move(h));
        arrived_.clear();
      }
      free_own(held);
      {
        std::lock_guard lock(mutex_);
        ++passes_;
      }
      changed_.notify_all();
    }
  }

  // Frees the objects no one else holds any more, then gives memory back
  // once for all of them that asked: a trim walks the whole heap.
  static void free_own(std::vector<Held>& held) {
    bool give_back = false;
    std::erase_if(held, [&](Held& h) {
      if (h.object.use_count() != 1) return false;
      give_back = give_back || h.give_back;
      h.object.reset();
      return true;
    });
    if (give_back) give_back_memory(kTrimAfterMessages);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Held> arrived_;
  std::uint64_t passes_ = 0;
  // The passes a waiter waits for.
  std::uint64_t wanted_ = 0;
};

ReleaseThread& release_thread() {
  // Never destroyed: its thread outlives static destruction.
  static auto* thread = new ReleaseThread();
  return *thread;
}

}  // namespace

void release_shared(std::shared_ptr<const void> object, std::size_t items, bool give_back) {
  if (items < kReleaseElsewhereFrom) return;
  release_thread().push(std::move(object), give_back && items >= kTrimAfterMessages);
}

void wait_for_releases() { release_thread().wait(); }

}  // namespace vandorelle::app_logic::state
