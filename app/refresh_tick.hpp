#pragma once
// While a refresh runs, the progress counters move without any dispatch (the
// providers' folder sync writes them from the workers). Every 120 ms the tick
// dispatches `Tick`, which makes the views render again, but only when the
// counters moved since the last one; with no refresh running the timer is
// stopped, so an idle window does no work at all.

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "app/app_ctx.hpp"

namespace vandorelle {

inline constexpr std::chrono::milliseconds kRefreshTickPeriod{120};

// What the tick last showed; decides whether a tick is due.
class TickGate {
 public:
  // True when a refresh runs and the counters differ from the last due tick.
  bool due(const Vandorelle& state);

 private:
  std::optional<std::pair<std::uint64_t, std::uint64_t>> shown_;
};

class RefreshTick {
 public:
  explicit RefreshTick(ui::AppCtx ctx, std::chrono::milliseconds period = kRefreshTickPeriod);
  ~RefreshTick();
  RefreshTick(const RefreshTick&) = delete;
  RefreshTick& operator=(const RefreshTick&) = delete;

  // Starts or stops the timer after a dispatch.
  void follow(const Vandorelle& state);
  bool running() const { return source_ != 0; }

 private:
  void fire();

  ui::AppCtx ctx_;
  std::chrono::milliseconds period_;
  TickGate gate_;
  unsigned source_ = 0;
};

}  // namespace vandorelle
