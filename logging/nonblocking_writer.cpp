/*
 * Passes lines from emitting threads to one writer thread. try_push queues under mutex_, and run
 * swaps the whole queue out and calls the sink with the lock released, so pushing does not wait
 * for a write. shutdown lets run finish the queue before it ends.
 */
#include "logging/nonblocking_writer.hpp"

#include <ctime>
#include <unistd.h>
#include <utility>

namespace vandorelle::logging {

NonBlockingWriter::NonBlockingWriter(Sink sink, std::size_t capacity)
    : sink_(std::move(sink)), capacity_(capacity), thread_([this] { run(); }) {}

NonBlockingWriter::~NonBlockingWriter() { shutdown(); }

bool NonBlockingWriter::try_push(std::string line) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || queue_.size() >= capacity_) return false;
    queue_.push_back(std::move(line));
    // Counted before the lock is released, so the writer cannot subtract a line first.
    unwritten_.fetch_add(1);
  }
  wake_.notify_one();
  return true;
}

void NonBlockingWriter::run() {
  writer_tid_.store(::gettid());
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping and nothing left
    std::deque<std::string> batch;
    batch.swap(queue_);
    lock.unlock();
    for (const std::string& line : batch) {
      sink_(line);
      unwritten_.fetch_sub(1);
    }
    lock.lock();
  }
}

void NonBlockingWriter::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  // A thread cannot join itself; the sink is dropped only after the join, when run no longer uses
  // it.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
    thread_.join();
    sink_ = nullptr;
  }
}

bool NonBlockingWriter::drain_for(std::chrono::milliseconds limit) noexcept {
  if (::gettid() == writer_tid_.load()) return false;
  constexpr long kStepNanos = 1'000'000;
  // A limit of 5 ms allows five sleeps of 1 ms before giving up.
  for (auto waited = limit.count() * 1'000'000; unwritten_.load() != 0; waited -= kStepNanos) {
    if (waited <= 0) return false;
    const timespec step{0, kStepNanos};
    ::nanosleep(&step, nullptr);
  }
  return true;
}

}  // namespace vandorelle::logging
