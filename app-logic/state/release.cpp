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
// Passes a wanted trim waits for objects still held elsewhere.
constexpr int kTrimWaitsAtMost = 5;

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
        take(held, arrived_);
      }
      free_own(held);
      {
        std::lock_guard lock(mutex_);
        ++passes_;
      }
      changed_.notify_all();
    }
  }

  // Adds the arrivals to what is held, one reference per object: two held
  // references to one object would keep each other from ever being the last.
  static void take(std::vector<Held>& held, std::vector<Held>& arrived) {
    for (auto& h : arrived) {
      auto same = std::find_if(held.begin(), held.end(), [&](const Held& k) { return k.object == h.object; });
      if (same == held.end()) {
        held.push_back(std::move(h));
      } else {
        same->give_back = same->give_back || h.give_back;
      }
    }
    arrived.clear();
  }

  // Frees the objects no one else holds any more, then gives memory back
  // once for all of them that asked: a trim walks the whole heap. While other
  // objects let go with them (lists computed from the same mail) are still
  // held, the trim waits for them, though not for long.
  void free_own(std::vector<Held>& held) {
    std::erase_if(held, [&](Held& h) {
      if (h.object.use_count() != 1) return false;
      trim_wanted_ = trim_wanted_ || h.give_back;
      h.object.reset();
      return true;
    });
    if (!trim_wanted_) return;
    if (!held.empty() && ++trim_waited_ < kTrimWaitsAtMost) return;
    give_back_memory(kTrimAfterMessages);
    trim_wanted_ = false;
    trim_waited_ = 0;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Held> arrived_;
  std::uint64_t passes_ = 0;
  // Touched by the release thread alone.
  bool trim_wanted_ = false;
  int trim_waited_ = 0;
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
