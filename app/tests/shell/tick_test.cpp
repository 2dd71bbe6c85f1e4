/*
 * Checks when a running refresh leads to ticks: the gate alone, then the timer's start and stop,
 * then both together on the GLib main loop. The tests change the state in place through a
 * const_cast, so subscribers are not told of those changes and the notifications counted come from
 * the ticks.
 */
#include <gtest/gtest.h>

#include "app-logic/tests/support/fakes.hpp"
#include "app/refresh_tick.hpp"

#include <glib.h>

namespace vandorelle {
namespace {

using app_logic::testing::Booted;

TEST(TickGate, DueOnlyWhileRefreshingAndWhenTheCountersMoved) {
  Booted b;
  Vandorelle& state = *b.state;
  TickGate gate;
  EXPECT_FALSE(gate.due(state));  // no refresh
  state.refresh_pending = 2;
  EXPECT_TRUE(gate.due(state));   // first tick of the refresh
  EXPECT_FALSE(gate.due(state));  // nothing moved
  state.progress->total = 40;
  EXPECT_TRUE(gate.due(state));
  // Movement in either counter, total or done, makes the gate due once.
  state.progress->done = 10;
  EXPECT_TRUE(gate.due(state));
  EXPECT_FALSE(gate.due(state));
  state.refresh_pending = 0;
  EXPECT_FALSE(gate.due(state));
  state.refresh_pending = 1;  // a new refresh starts afresh even on equal counters
  EXPECT_TRUE(gate.due(state));
}

TEST(RefreshTick, TimerRunsOnlyWhileARefreshIsPending) {
  Booted b;
  // The state is moved out of `b`, so from here on it is reached through ctx. The empty effect
  // handler keeps effects from running.
  ui::AppCtx ctx = boot_with_dispatcher({std::move(*b.state), {}}, [](Effect, std::function<void(Message)>) {});
  RefreshTick tick(ctx);
  Vandorelle& state = const_cast<Vandorelle&>(ctx.state->get());
  tick.follow(state);
  EXPECT_FALSE(tick.running());
  state.refresh_pending = 3;
  tick.follow(state);
  EXPECT_TRUE(tick.running());
  state.refresh_pending = 0;
  tick.follow(state);
  EXPECT_FALSE(tick.running());
}

TEST(RefreshTick, DispatchesOnlyWhenTheCountersMoved) {
  Booted b;
  ui::AppCtx ctx = boot_with_dispatcher({std::move(*b.state), {}}, [](Effect, std::function<void(Message)>) {});
  int ticks = 0;
  ctx.state->subscribe([&](const Vandorelle&) { ++ticks; });
  RefreshTick tick(ctx, std::chrono::milliseconds(1));
  Vandorelle& state = const_cast<Vandorelle&>(ctx.state->get());
  state.refresh_pending = 1;
  tick.follow(state);
  const auto run_a_while = [] {
    // TRUE makes each pass wait until a source is ready. The loop therefore relies on the 1 ms
    // timer running; with no timer and no other source it would block.
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, TRUE);
  };
  run_a_while();
  // The first tick is due because the refresh is new; the later ones find equal counters and
  // dispatch nothing.
  EXPECT_EQ(ticks, 1);
  state.progress->done = 5;
  run_a_while();
  EXPECT_EQ(ticks, 2);
}

}  // namespace
}  // namespace vandorelle
