#pragma once
// Hands lines to one writer thread through a bounded queue. Emitting threads
// never wait for the disk: a line that finds the queue full is dropped.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>

namespace vandorelle::logging {

inline constexpr std::size_t kQueueCapacity = 128'000;

class NonBlockingWriter {
 public:
  using Sink = std::move_only_function<void(std::string_view)>;

  explicit NonBlockingWriter(Sink sink, std::size_t capacity = kQueueCapacity);
  ~NonBlockingWriter();
  NonBlockingWriter(const NonBlockingWriter&) = delete;
  NonBlockingWriter& operator=(const NonBlockingWriter&) = delete;

  // False when the line was dropped (queue full, or writer shut down).
  bool try_push(std::string line);

  // Writes every queued line, stops the thread and releases the sink.
  void shutdown();

  // Waits until everything queued so far is written, at most `limit`, so that
  // the lines leading up to a crash reach the disk before its report. Polls
  // an atomic counter with nanosleep, which is async-signal-safe. Returns
  // false at once on the writer thread itself.
  bool drain_for(std::chrono::milliseconds limit) noexcept;

 private:
  void run();

  Sink sink_;
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  std::atomic<std::size_t> unwritten_{0};  // queued or being written
  std::atomic<pid_t> writer_tid_{0};
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vandorelle::logging
