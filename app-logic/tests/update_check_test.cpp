// When update checks run, what they offer, installing and skipping.

#include <gtest/gtest.h>

#include <fstream>

#include "app-logic/tests/support/fakes.hpp"

namespace vandorelle::app_logic::testing {
namespace {

using state::Effect;
using state::Message;
using Names = std::vector<std::string>;

// Sends update messages to a booted application state and checks what comes back: the effects it
// asks for, the status line, the update state and the configuration on disk. No check or install
// runs here; a test plays the worker itself by sending the finished message with a result of its
// choice. Tests that need a failed save first move the configuration store to a path that cannot
// be created, then check that the setting still changed in memory.
constexpr std::int64_t kDay = 86'400;

// The tag must be one prefix character followed by a version that parses, since the result is
// dereferenced unchecked: "v1.3.0" gives version 1.3.0 and keeps the full tag. The version has to
// be read before the tag is moved away.
updater::UpdateInfo release(std::string tag) {
  updater::UpdateInfo info;
  info.version = *updater::Version::parse(tag.substr(1));
  info.tag = std::move(tag);
  info.notes_url = "https://example.org/notes";
  return info;
}

// Builds successful results only, where an empty `found` means no newer release. Failed checks are
// built in the tests with std::unexpected.
Message finished(std::optional<updater::UpdateInfo> found, bool manual) {
  return Message::UpdateCheckFinished{std::move(found), manual};
}

struct UpdateCheckTest : ::testing::Test {
  std::int64_t now() const { return b.outside->now; }
  // Reads the file again, so a test sees what was really written and not the value held in memory.
  // There must be a loadable configuration.
  config::AppConfig saved() const { return *b.store().load(); }
  // Saves go below a plain file, where no folder can be made (even by root).
  void break_saving() {
    // The temporary stream closes at the end of this statement, so the file exists before the
    // store is pointed below it.
    std::ofstream(b.dir.path() / "blocker") << "";
    b.state->config_store = config::ConfigStore(b.dir.path() / "blocker" / "config.json");
  }

  Booted b;
};

TEST_F(UpdateCheckTest, AutomaticChecksOncePerDay) {
  struct Case {
    std::optional<std::int64_t> last_ago;  // seconds before now; none = never checked
    bool automatic_on;
    bool manual;
    bool runs;
  };
  // The limit is inclusive: 86400 seconds after the last check a new one runs, at 86399 it does
  // not. A manual check ignores both the age and the setting.
  const Case cases[] = {
      {std::nullopt, true, false, true},
      {kDay, true, false, true},
      {kDay - 1, true, false, false},
      {-60, true, false, true},  // a check "in the future": the clock was set back
      {-3 * kDay, true, false, true},
      {std::nullopt, false, false, false},
      {std::nullopt, false, true, true},
      {0, true, true, true},
  };
  for (const auto& c : cases) {
    b.state->config.auto_update_check = c.automatic_on;
    // All cases share one state, so a case without a last check must clear the time left by the
    // one before.
    b.state->config.last_update_check.reset();
    // A negative age lands in the future: -60 stores now + 60.
    if (c.last_ago) b.state->config.last_update_check = now() - *c.last_ago;
    auto effects = b.send(Message::CheckForUpdate{"1.2.0", c.manual});
    ASSERT_EQ(effects.size(), c.runs ? 1u : 0u) << c.last_ago.value_or(-1) << " manual " << c.manual;
    if (!c.runs) continue;
    EXPECT_EQ(effects[0].as<Effect::CheckForUpdate>().version, "1.2.0");
    EXPECT_EQ(effects[0].as<Effect::CheckForUpdate>().manual, c.manual);
  }
}

TEST_F(UpdateCheckTest, FailedChecksKeepTheTimeAndTalkOnlyWhenAsked) {
  b.state->config.last_update_check = now() - 2 * kDay;
  b.send(Message::UpdateCheckFinished{std::unexpected("no network"), false});
  EXPECT_EQ(b.state->status, "");
  b.send(Message::UpdateCheckFinished{std::unexpected("no network"), true});
  EXPECT_EQ(b.state->status, "Update check failed: no network");
  EXPECT_EQ(b.state->config.last_update_check, now() - 2 * kDay);
  // The kept time is two days old, so an automatic check is still due after the failures.
  EXPECT_EQ(b.send(Message::CheckForUpdate{"1.2.0", false}).size(), 1u);
}

TEST_F(UpdateCheckTest, SuccessRecordsTheTime) {
  b.send(finished(std::nullopt, false));
  EXPECT_EQ(b.state->status, "");
  EXPECT_EQ(saved().last_update_check, now());
  b.send(finished(std::nullopt, true));
  EXPECT_EQ(b.state->status, "Vandorelle is up to date.");

  break_saving();
  // An automatic check without news stays silent, but a failed save is reported even then.
  b.send(finished(std::nullopt, false));
  EXPECT_TRUE(b.state->status.starts_with("Could not save the update-check time: ")) << b.state->status;
}

TEST_F(UpdateCheckTest, SkippedReleaseIsOfferedOnlyWhenAskedFor) {
  b.state->config.skipped_update_version = "v1.3.0";
  struct Case {
    std::string tag;
    bool manual;
    bool offered;
  };
  const Case cases[] = {
      {"v1.3.0", false, false},
      {"v1.3.0", true, true},
      {"v1.4.0", false, true},
  };
  for (const auto& c : cases) {
    // Each case starts from a dismissed offer with an old error, to show that a new offer clears
    // both.
    b.state->update_state = {};
    b.state->update_state.dismissed = true;
    b.state->update_state.error = "disk full";
    b.send(finished(release(c.tag), c.manual));
    EXPECT_EQ(b.state->update_state.available.has_value(), c.offered) << c.tag << c.manual;
    if (!c.offered) continue;
    EXPECT_EQ(b.state->update_state.available->tag, c.tag);
    EXPECT_FALSE(b.state->update_state.dismissed);
    EXPECT_FALSE(b.state->update_state.error);
  }
}

TEST_F(UpdateCheckTest, InstallOnceAndReportTheOutcome) {
  EXPECT_TRUE(b.send(Message::InstallUpdate{}).empty());  // nothing offered
  b.send(finished(release("v1.3.0"), true));
  auto effects = b.send(Message::InstallUpdate{});
  ASSERT_EQ(effect_names(effects), (Names{"InstallUpdate"}));
  EXPECT_EQ(effects[0].as<Effect::InstallUpdate>().info.tag, "v1.3.0");
  EXPECT_TRUE(b.state->update_state.installing);
  // While an install is running, a second request asks for nothing.
  EXPECT_TRUE(b.send(Message::InstallUpdate{}).empty());

  b.send(Message::UpdateInstalled{std::unexpected("checksum mismatch")});
  EXPECT_FALSE(b.state->update_state.installing);
  EXPECT_EQ(b.state->update_state.error, "checksum mismatch");
  // A failed install keeps the offer, so it can be tried again without another check, and the new
  // try clears the old error.
  EXPECT_EQ(effect_names(b.send(Message::InstallUpdate{})), (Names{"InstallUpdate"}));
  EXPECT_FALSE(b.state->update_state.error);
  b.send(Message::UpdateInstalled{{}});
  EXPECT_TRUE(b.state->update_state.installed);
  EXPECT_TRUE(b.send(Message::InstallUpdate{}).empty());
}

TEST_F(UpdateCheckTest, SkipForgetsTheOfferAndRemembersTheTag) {
  // With nothing on offer, skipping only dismisses; there is no tag to save.
  b.send(Message::SkipUpdateVersion{});
  EXPECT_TRUE(b.state->update_state.dismissed);
  EXPECT_FALSE(saved().skipped_update_version);

  b.send(finished(release("v1.3.0"), true));
  b.send(Message::SkipUpdateVersion{});
  EXPECT_FALSE(b.state->update_state.available);
  EXPECT_TRUE(b.state->update_state.dismissed);
  EXPECT_EQ(saved().skipped_update_version, "v1.3.0");

  b.send(finished(release("v1.4.0"), true));
  // Saving breaks only after the offer is in, so the status checked below comes from the skip.
  break_saving();
  b.send(Message::SkipUpdateVersion{});
  EXPECT_TRUE(b.state->status.starts_with("Could not save the skipped version: ")) << b.state->status;
  EXPECT_EQ(b.state->config.skipped_update_version, "v1.4.0");
}

TEST_F(UpdateCheckTest, AutomaticSettingIsSaved) {
  b.send(Message::SetAutoUpdateCheck{false});
  EXPECT_FALSE(saved().auto_update_check);
  EXPECT_TRUE(b.send(Message::CheckForUpdate{"1.2.0", false}).empty());
  break_saving();
  b.send(Message::SetAutoUpdateCheck{true});
  // The new setting holds for this session although it could not be written.
  EXPECT_TRUE(b.state->config.auto_update_check);
  EXPECT_TRUE(b.state->status.starts_with("Could not save the update setting: ")) << b.state->status;
  b.send(Message::DismissUpdate{});
  EXPECT_TRUE(b.state->update_state.dismissed);
}

}  // namespace
}  // namespace vandorelle::app_logic::testing
