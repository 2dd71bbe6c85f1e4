#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <glib.h>

#include "app/idle_trim.hpp"

namespace vandorelle {
namespace {

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// What an effect's worker leaves behind: 64 MB of small blocks freed but for
// one in 64, which keeps its arena from shrinking on its own.
std::vector<std::unique_ptr<char[]>> fragment_a_worker_arena() {
  std::vector<std::unique_ptr<char[]>> kept;
  std::thread([&] {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < (64 << 20) / 512; ++i) {
      blocks.emplace_back(new char[500]);
      blocks.back()[0] = 1;  // touched: resident
    }
    for (std::size_t i = 0; i < blocks.size(); i += 64) kept.push_back(std::move(blocks[i]));
  }).join();
  return kept;
}

class IdleTrimTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator has no arenas to trim";
#endif
    kept_ = fragment_a_worker_arena();
    before_ = resident_mb();
  }
  bool given_back() const { return resident_mb() < before_ - 32; }

  std::vector<std::unique_ptr<char[]>> kept_;
  double before_ = 0;
};

TEST_F(IdleTrimTest, GivesAWorkersFreedHeapBack) {
  EXPECT_TRUE(IdleTrim::trim_now());
  EXPECT_TRUE(given_back());
}

TEST_F(IdleTrimTest, TrimsOnceTheLoopWasQuiet) {
  IdleTrim trim(std::chrono::milliseconds(0));
  trim.activity();
  trim.activity();  // re-armed, not doubled
  for (int i = 0; i < 1000 && !given_back(); ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(given_back());
}

}  // namespace
}  // namespace vandorelle
