/*
 * Dispatches ticks while a refresh is pending, so that its progress gets shown. `follow` starts
 * and stops a repeating timer from the state's pending count, and each firing asks `TickGate`
 * whether the counters have moved since the last tick.
 */
#include "app/refresh_tick.hpp"

#include <glib.h>

namespace vandorelle {

bool TickGate::due(const Vandorelle& state) {
  if (state.refresh_pending == 0) {
    // Forgets the last counters, so that the next refresh gets its first tick even if it starts at
    // the same numbers.
    shown_.reset();
    return false;
  }
  const std::pair counters{state.progress->done.load(std::memory_order_relaxed),
                           state.progress->total.load(std::memory_order_relaxed)};
  // Counters at 3 of 10 on two firings in a row give one tick, not two.
  if (shown_ == counters) return false;
  shown_ = counters;
  return true;
}

RefreshTick::RefreshTick(ui::AppCtx ctx, std::chrono::milliseconds period) : ctx_(std::move(ctx)), period_(period) {}

RefreshTick::~RefreshTick() {
  if (source_ != 0) g_source_remove(source_);
}

void RefreshTick::follow(const Vandorelle& state) {
  const bool wanted = state.refresh_pending > 0;
  // A timer already running is left alone, so frequent calls don't keep putting off its next
  // firing.
  if (wanted && source_ == 0) {
    source_ = g_timeout_add(static_cast<guint>(period_.count()),
                            [](gpointer self) -> gboolean {
                              static_cast<RefreshTick*>(self)->fire();
                              return G_SOURCE_CONTINUE;
                            },
                            this);
  } else if (!wanted && source_ != 0) {
    g_source_remove(source_);
    // Lets a later refresh start a new timer, and keeps the destructor from removing this one
    // again.
    source_ = 0;
  }
}

void RefreshTick::fire() {
  if (gate_.due(ctx_.state->get())) ctx_.dispatch(Message::Tick{});
}

}  // namespace vandorelle
