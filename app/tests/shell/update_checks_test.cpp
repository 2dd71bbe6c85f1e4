// The daily update check as the window starts it, through update: it asks
// as an automatic check, which the user's "automatic checks off" holds back,
// and a program run from a build tree does not ask at all.

#include <gtest/gtest.h>

#include "app-logic/tests/support/fakes.hpp"
#include "app/update_checks.hpp"
#include "app/version.hpp"

namespace vandorelle {
namespace {

using app_logic::testing::Booted;

TEST(UpdateChecks, AskAsAnAutomaticCheckThatTheSettingHoldsBack) {
  for (const bool automatic : {true, false}) {
    Booted b;
    b.state->config.auto_update_check = automatic;
    std::vector<Effect> started;
    ui::AppCtx ctx = boot_with_dispatcher({std::move(*b.state), {}}, [&](Effect e, std::function<void(Message)>) {
      started.push_back(std::move(e));
    });
    UpdateChecks checks([ctx](Message m) { ctx.dispatch(std::move(m)); }, true);
    EXPECT_TRUE(checks.running());
    if (!automatic) {
      EXPECT_TRUE(started.empty());
      continue;
    }
    ASSERT_EQ(started.size(), 1u);
    const auto& check = started[0].as<Effect::CheckForUpdate>();
    EXPECT_FALSE(check.manual);
    EXPECT_EQ(check.version, kVersion);
  }
}

TEST(UpdateChecks, ABuildTreeNeverAsks) {
  std::vector<std::string> sent;
  // This test program runs from the project's build folder.
  UpdateChecks checks([&](Message m) { sent.emplace_back(debug_name(m)); });
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(checks.running());
}

}  // namespace
}  // namespace vandorelle
