/*
 * Checks what becomes of events logged before init, with and without hold_early_events. Each case
 * runs in a child process, because logging can be started once per process, and the child's
 * captured output is searched afterwards. The order of calls matters: holding comes first, then
 * the early events, then init, which writes out what was held.
 */
#include <gtest/gtest.h>

#include "logging/init.hpp"
#include "logging/log.hpp"
#include "logging/tests/test_support.hpp"

namespace vandorelle::logging {
namespace {

using testing::run_in_child;
using testing::TempDir;

// Start-up as the program does it: events before init, then init, then one after.
std::function<void()> start_up(const std::filesystem::path& dir, bool hold) {
  // Both values are captured by copy, since the function runs after start_up has returned.
  return [dir, hold] {
    if (hold) hold_early_events();
    warn("vandorelle_config::profile", "test profile active", {{"data_dir", "/tmp/x"}, {"seeded", 8}});
    debug("vandorelle_config::profile", "not admitted by the filter");
    auto guard = init(dir);
    info("vandorelle", "Vandorelle starting");
  };
}

TEST(EarlyEvents, KeptUntilTheLoggerStartsThenWrittenInOrderThroughTheFilter) {
  TempDir dir;
  const auto child = run_in_child(start_up(dir.path(), true), {{"VANDORELLE_LOG", nullptr}, {"NO_COLOR", "1"}});
  ASSERT_TRUE(child.exited_with(0)) << child.err;
  const auto early = child.out.find(R"(WARN vandorelle_config::profile: test profile active data_dir="/tmp/x" seeded=8)");
  const auto later = child.out.find("INFO vandorelle: Vandorelle starting");
  ASSERT_NE(early, std::string::npos) << child.out;
  // A smaller offset means an earlier line, so the held event must come before the one logged
  // after init.
  EXPECT_LT(early, later) << child.out;
  // The debug event was logged before any filter was in place, so it has to be filtered when the
  // held events are written.
  EXPECT_EQ(child.out.find("not admitted"), std::string::npos) << child.out;
  const auto names = testing::file_names(dir.path());
  ASSERT_EQ(names.size(), 1u);
  // Held events reach the day file as well as the console; without colour the two texts are
  // identical.
  EXPECT_EQ(testing::read_file(dir.path() / *names.begin()), child.out);
}

TEST(EarlyEvents, DroppedUnlessHeld) {
  TempDir dir;
  const auto child = run_in_child(start_up(dir.path(), false), {{"VANDORELLE_LOG", nullptr}, {"NO_COLOR", "1"}});
  ASSERT_TRUE(child.exited_with(0)) << child.err;
  EXPECT_EQ(child.out.find("test profile active"), std::string::npos) << child.out;
  EXPECT_NE(child.out.find("Vandorelle starting"), std::string::npos) << child.out;
}

TEST(EarlyEvents, KeepsAtMostTheLimit) {
  TempDir dir;
  const auto child = run_in_child(
      [dir = dir.path()] {
        hold_early_events();
        // Warn is used because the default filter lets it through for a target such as early; at
        // Info the lines would be filtered out and the count would prove nothing.
        for (std::size_t i = 0; i < kEarlyEventLimit + 5; ++i) warn("early", "line");
        auto guard = init(dir);
      },
      {{"VANDORELLE_LOG", nullptr}, {"NO_COLOR", "1"}});
  ASSERT_TRUE(child.exited_with(0)) << child.err;
  std::size_t lines = 0;
  for (char c : child.out) lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, kEarlyEventLimit);
}

}  // namespace
}  // namespace vandorelle::logging
