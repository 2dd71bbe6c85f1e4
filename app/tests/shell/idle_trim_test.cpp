/*
 * Checks that IdleTrim returns freed heap memory to the system, and that ListWatch notices when a
 * big list was replaced. The trim tests first leave a worker's heap fragmented, then trim
 * directly, after a quiet period or through soon(), and compare the resident memory with a reading
 * taken before. The timed ones run the default GLib main context by hand. ListWatch needs no
 * memory readings, only a state whose lists change between calls.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <glib.h>

#include "app-logic/tests/support/fakes.hpp"
#include "app/idle_trim.hpp"

namespace vandorelle {
namespace {

// The second number in statm is the resident size in pages. For example, 25,600 pages of 4,096
// bytes are 100 MB.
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
    // 64 MB divided by 512 is 131,072 blocks; 500 bytes each leaves room for the allocator's own
    // overhead.
    for (int i = 0; i < (64 << 20) / 512; ++i) {
      blocks.emplace_back(new char[500]);
      blocks.back()[0] = 1;  // touched: resident
    }
    // Keeps 2,048 blocks, about one every 32 KB. The others are freed when the vector goes out of
    // scope on this thread.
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
    // Held until the test ends, because releasing these blocks early could let the heap shrink
    // without a trim.
    kept_ = fragment_a_worker_arena();
    before_ = resident_mb();
  }
  // Half of the 64 MB is enough, which leaves room for other changes in resident memory.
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
  // The passes do not block, and the loop stops as soon as the memory is back.
  for (int i = 0; i < 1000 && !given_back(); ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(given_back());
}

TEST_F(IdleTrimTest, TrimsSoonAfterABigChangeWithoutWaitingForQuiet) {
  // An hour cannot pass during the test, so a trim can only come from soon().
  IdleTrim trim(std::chrono::hours(1));
  trim.activity();
  trim.soon();
  for (int i = 0; i < 1000 && !given_back(); ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(given_back());
}

std::vector<core::model::Conversation> list_of(std::size_t messages) {
  core::model::Conversation conversation;
  // All messages go into one conversation, so a limit of 3 is met by counting messages, not
  // conversations.
  for (std::size_t i = 0; i < messages; ++i) {
    core::model::Message m;
    m.id = "<" + std::to_string(i) + "@x>";
    conversation.messages.push_back(std::move(m));
  }
  return {conversation};
}

TEST(ListWatch, NoticesOnlyAListReplacedByABigOne) {
  app_logic::testing::Booted b;
  app_logic::state::Vandorelle& state = *b.state;
  const core::Uuid account = core::Uuid::new_v4();
  // The watch remembers what it saw, so each call below depends on the ones before it.
  ListWatch watch;
  EXPECT_FALSE(watch.replaced_big_list(state, 3));  // no lists
  state.conversations[account] = list_of(3);
  EXPECT_TRUE(watch.replaced_big_list(state, 3));
  EXPECT_FALSE(watch.replaced_big_list(state, 3));  // the same list again
  // The list object stays the same when a message in it is edited, so this is no replacement.
  state.conversations[account][0].messages.edit(0).seen = true;
  EXPECT_FALSE(watch.replaced_big_list(state, 3));  // edited in place
  state.conversations[account] = list_of(2);
  EXPECT_FALSE(watch.replaced_big_list(state, 3));  // replaced by a small one
  state.conversations[core::Uuid::new_v4()] = list_of(4);
  EXPECT_TRUE(watch.replaced_big_list(state, 3));  // another account's first list
}

}  // namespace
}  // namespace vandorelle
