#pragma once
// Blocking jobs of the effect runner. A job that throws must not end the
// program nor leave its effect unanswered: the exception is caught on the
// worker, logged with its text, and becomes the job's failure text.

#include <concepts>
#include <exception>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vandorelle::app_logic::effect {

inline constexpr std::string_view kLogTarget = "vandorelle_app_logic::effect";

// "{label} task panicked: {description}" for the exception in flight or in
// `error`; the description is "task {n} panicked with message \"{what}\"",
// or "task {n} panicked" when the exception carries no text. Logs it.
std::string panic_text(std::string_view label, const std::exception_ptr& error);

template <typename Job>
concept BlockingJob = requires(Job job) {
  { job().error() } -> std::convertible_to<std::string>;
  requires std::same_as<std::invoke_result_t<Job>,
                        std::expected<typename std::invoke_result_t<Job>::value_type, std::string>>;
};

// Runs `job` on the calling worker and passes its result on unchanged.
template <BlockingJob Job>
std::invoke_result_t<Job> run_blocking(std::string_view label, Job&& job) {
  try {
    return std::forward<Job>(job)();
  } catch (...) {
    return std::unexpected(panic_text(label, std::current_exception()));
  }
}

}  // namespace vandorelle::app_logic::effect
