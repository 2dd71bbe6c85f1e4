/*
 * Checks the queue between logging threads and a slow sink: a full queue refuses lines instead of
 * blocking, and shutdown writes out what was accepted. One test holds the sink shut to fill the
 * queue in a controlled way, the other pushes many lines through a fast sink and compares the
 * order.
 */
#include "logging/nonblocking_writer.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace vandorelle::logging {
namespace {

// A sink that can be held shut, standing in for a disk that has stalled.
struct StalledSink {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
  bool open = false;

  void write(std::string_view line) {
    std::unique_lock lock(mutex);
    // The line is recorded before the wait, so wait_for_lines can see that the writer thread has
    // arrived and is held here.
    lines.emplace_back(line);
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
  }
  void wait_for_lines(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return lines.size() >= count; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST(NonBlockingWriter, DropsLinesWhenTheQueueIsFull) {
  StalledSink sink;
  NonBlockingWriter writer([&sink](std::string_view line) { sink.write(line); }, 3);

  ASSERT_TRUE(writer.try_push("0"));
  sink.wait_for_lines(1);  // the writer thread is now stuck on line 0
  EXPECT_TRUE(writer.try_push("1"));
  EXPECT_TRUE(writer.try_push("2"));
  EXPECT_TRUE(writer.try_push("3"));
  EXPECT_FALSE(writer.try_push("4"));
  EXPECT_FALSE(writer.try_push("5"));

  // The sink must be opened first, because shutdown has to get the queued lines through it.
  sink.release();
  writer.shutdown();
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"0", "1", "2", "3"}));
  EXPECT_FALSE(writer.try_push("after shutdown"));
}

TEST(NonBlockingWriter, ShutdownWritesEverythingQueuedInOrder) {
  std::vector<std::string> lines;
  std::vector<std::string> want;
  {
    // The inner scope destroys the writer before lines is compared, so its thread no longer
    // touches the vector.
    NonBlockingWriter writer([&lines](std::string_view line) { lines.emplace_back(line); });
    for (int i = 0; i < 5000; ++i) {
      want.push_back(std::to_string(i));
      ASSERT_TRUE(writer.try_push(want.back()));
    }
    EXPECT_TRUE(writer.drain_for(std::chrono::minutes(1)));
  }
  EXPECT_EQ(lines, want);
}

}  // namespace
}  // namespace vandorelle::logging
