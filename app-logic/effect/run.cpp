/*
 * Runs an effect by visiting its variant, which picks the `run` overload for its type, and turns
 * an exception into that type's `failure` answer. Logging happens in `run_effect`, so direct and
 * spawned runs both get it.
 */
#include "app-logic/effect/run.hpp"

#include <exception>
#include <thread>

#include "app-logic/effect/failure_log.hpp"
#include "app-logic/effect/run_blocking.hpp"
#include "app-logic/effect/run_parts.hpp"
#include "logging/log.hpp"

namespace vandorelle::app_logic::effect {

state::Message failure_answer(const Effect& effect, std::string text) {
  // The visitor is called for one alternative only, so `text` is moved once.
  return std::visit([&](const auto& e) { return failure(e, std::move(text)); }, effect.value);
}

namespace {

state::Message run_caught(const Effect& effect, Services& services) {
  try {
    return std::visit([&](const auto& e) { return run(e, services); }, effect.value);
  } catch (...) {
    // A fault in one effect must neither end the program nor leave the state
    // waiting for an answer.
    return failure_answer(effect, panic_text(debug_name(effect), std::current_exception()));
  }
}

}  // namespace

state::Message run_effect(Effect effect, Services& services) {
  // The effect is only lent to the step, because the log line below still needs its name and
  // account.
  state::Message answer = run_caught(effect, services);
  if (auto failure = answer_failure(effect, answer)) log_failure(effect, *failure);
  return answer;
}

void spawn_effect(Effect effect, Services services, std::function<void(state::Message)> post) {
  // The detached thread may outlive the caller, so it owns all it uses.
  std::thread([effect = std::move(effect), services = std::move(services), post = std::move(post)]() mutable {
    std::string_view name = debug_name(effect);
    state::Message answer = run_effect(std::move(effect), services);
    try {
      post(std::move(answer));
    } catch (...) {
      // An exception leaving a thread's function would terminate the program.
      logging::error(kLogTarget, "effect answer could not be posted",
                     {{"effect", name}, {"error", panic_text(name, std::current_exception())}});
    }
  }).detach();
}

}  // namespace vandorelle::app_logic::effect
