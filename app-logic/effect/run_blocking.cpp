#include "app-logic/effect/run_blocking.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstdint>

#include "core/text.hpp"
#include "logging/log.hpp"

namespace vandorelle::app_logic::effect {
namespace {

// Numbers the panics of the process so that a log line and the text the user
// sees can be matched.
std::uint64_t next_task_number() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

std::string describe(std::uint64_t task, const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return fmt::format("task {} panicked with message {}", task, core::text::debug_quoted(e.what()));
  } catch (...) {
    return fmt::format("task {} panicked", task);
  }
}

}  // namespace

std::string panic_text(std::string_view label, const std::exception_ptr& error) {
  std::string description = describe(next_task_number(), error);
  logging::error(kLogTarget, "effect job panicked", {{"label", label}, {"panic", description}});
  return fmt::format("{} task panicked: {}", label, description);
}

}  // namespace vandorelle::app_logic::effect
