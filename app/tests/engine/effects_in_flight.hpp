#pragma once
// The effects a test's program starts, run on workers of their own as the
// program runs them, and counted until each has posted its answer. A test
// ends only once none still runs: a worker left over would read the
// environment (its data folder) while the next test sets it, and the C
// library does not allow the two at once.

#include <glib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "app-logic/effect/run.hpp"
#include "app/app_ctx.hpp"

namespace vandorelle::ui::testing {

class EffectsInFlight {
 public:
  Spawner spawner(app_logic::effect::Services services) const {
    return [count = count_, services = std::move(services)](Effect effect, std::function<void(Message)> post) {
      count->fetch_add(1);
      app_logic::effect::spawn_effect(std::move(effect), services,
                                      [count, post = std::move(post)](Message answer) {
                                        post(std::move(answer));
                                        count->fetch_sub(1);
                                      });
    };
  }

  // Runs the main loop until every effect started has answered, for at most
  // 30 s. Close the program's effects first: their answers are then dropped.
  void wait() const {
    const gint64 deadline = g_get_monotonic_time() + 30 * G_TIME_SPAN_SECOND;
    while (count_->load() > 0 && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  }

 private:
  std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace vandorelle::ui::testing
