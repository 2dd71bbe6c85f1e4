// The release thread: a queue it empties as objects arrive. Started at the
// first release and never stopped or destroyed, so that it may still be
// freeing while the program ends.

#include "app-logic/state/release.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app-logic/state/memory.hpp"

namespace vandorelle::app_logic::state {
namespace {

class ReleaseThread {
 public:
  ReleaseThread() { std::thread([this] { loop(); }).detach(); }

  void push(std::shared_ptr<void> object, bool give_back) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(object));
      give_back_ = give_back_ || give_back;
      ++pushed_;
    }
    changed_.notify_all();
  }

  void wait() {
    std::unique_lock lock(mutex_);
    const auto target = pushed_;
    changed_.wait(lock, [&] { return done_ >= target; });
  }

 private:
  void loop() {
    for (;;) {
      std::vector<std::shared_ptr<void>> batch;
      bool give_back = false;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty(); });
        batch.swap(queue_);
        give_back = std::exchange(give_back_, false);
      }
      const auto count = batch.size();
      batch.clear();
      // One trim for the whole batch: a trim walks the whole heap.
      if (give_back) give_back_memory(kTrimAfterMessages);
      {
        std::lock_guard lock(mutex_);
        done_ += count;
      }
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<void>> queue_;
  bool give_back_ = false;
  std::size_t pushed_ = 0;
  std::size_t done_ = 0;
};

ReleaseThread& release_thread() {
  // Never destroyed: its thread outlives static destruction.
  static auto* thread = new ReleaseThread();
  return *thread;
}

}  // namespace

void release_elsewhere(std::shared_ptr<void> object, bool give_back) {
  release_thread().push(std::move(object), give_back);
}

void wait_for_releases() { release_thread().wait(); }

}  // namespace vandorelle::app_logic::state
