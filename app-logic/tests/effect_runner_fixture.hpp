#pragma once
// The effect runner's tests without a mail server: a private data folder, an
// in-memory secret store, a scripted desktop and one account, with the
// runner's pauses set to nothing.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app-logic/effect/run.hpp"
#include "app-logic/tests/effect_desktop_fake.hpp"
#include "app-logic/tests/support/fakes.hpp"
#include "tests/support/temp_dir.hpp"

namespace vandorelle::app_logic::effect::testing {

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VANDORELLE_DATA_DIR", tmp.path().c_str(), 1);
    services.search_debounce = services.backfill_pause = std::chrono::milliseconds(0);
  }
  void TearDown() override { ::unsetenv("VANDORELLE_DATA_DIR"); }

  state::Message run(Effect e) { return run_effect(std::move(e), services); }

  vandorelle::testing::TempDir tmp;
  std::shared_ptr<app_logic::testing::MemorySecretStore> secrets =
      std::make_shared<app_logic::testing::MemorySecretStore>();
  std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
  Services services{secrets, desktop};
  Account account = app_logic::testing::test_account("T", "me@example.org", core::model::RetentionWindow::Days7);
};

}  // namespace vandorelle::app_logic::effect::testing
