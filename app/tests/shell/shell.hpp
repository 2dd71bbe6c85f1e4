#pragma once
// What the shell's tests share: booted states, the mailbox fixture, look-ups
// in a view tree and routing through the window's router, all in
// `ui::testing`, which a test brings in with `using namespace testing;`.

#include "app-logic/tests/support/fakes.hpp"
#include "app/tests/shell/reading_fixture.hpp"
#include "app/tests/shell/routing.hpp"
#include "app/tests/shell/tree.hpp"

namespace vandorelle::ui::testing {

using app_logic::state::Message;
using app_logic::testing::Booted;
using app_logic::testing::test_account;
using core::model::EmailAddress;

}  // namespace vandorelle::ui::testing
