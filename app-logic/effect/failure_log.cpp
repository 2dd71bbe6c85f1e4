/*
 * Finds the failure text in an effect's answer and logs it with the effect's name and account.
 * `run_effect` passes the finished answer through `answer_failure` and calls `log_failure` only
 * when that yields a text. The answers share no base type, so the text is found by which members
 * an answer has, and the account by which members the effect has.
 */
#include "app-logic/effect/failure_log.hpp"

#include "app-logic/effect/run_blocking.hpp"
#include "logging/log.hpp"

namespace vandorelle::app_logic::effect {
namespace {

namespace msg = state::msg;

// The branches are tried in order at compile time. An answer that matches none of them still
// compiles and counts as no failure.
template <typename Answer>
std::optional<std::string> failure_in(const Answer& answer) {
  if constexpr (requires { answer.result.error().message; }) {
    if (!answer.result) return answer.result.error().message;  // a load's LoadError
  } else if constexpr (requires { std::string(answer.result.error()); }) {
    if (!answer.result) return answer.result.error();
  } else if constexpr (requires { answer.error.has_value(); }) {
    return answer.error;  // opening a file or the browser
  }
  return std::nullopt;
}

// Sent, but not copied to Sent: the note is the failure.
std::optional<std::string> failure_in(const msg::ReplySent& answer) {
  if (!answer.result) return answer.result.error();
  return answer.result->sent_copy_error;
}

// SaveAttachment yields its `account.id`, RevokeGoogleAccess its `account_id`, and DebounceSearch,
// which has neither, yields none.
std::optional<Uuid> account_of(const Effect& effect) {
  return std::visit(
      [](const auto& e) -> std::optional<Uuid> {
        if constexpr (requires { e.account.id; }) {
          return e.account.id;
        } else if constexpr (requires { e.account_id; }) {
          return e.account_id;
        } else {
          return std::nullopt;
        }
      },
      effect.value);
}

}  // namespace

std::optional<std::string> answer_failure(const Effect& effect, const state::Message& answer) {
  // A batch reports through its status text, which replaces the carried one
  // on a failure.
  if (const auto* batch = std::get_if<Effect::Batch>(&effect.value); batch && answer.is<msg::BatchFinished>()) {
    const std::string& status = answer.as<msg::BatchFinished>().status;
    // `failure` for a batch puts its text in this same status, so a batch that threw is reported
    // here too.
    if (status == batch->success_text) return std::nullopt;
    return status;
  }
  return std::visit([](const auto& a) { return failure_in(a); }, answer.value);
}

void log_failure(const Effect& effect, std::string_view text) {
  auto account = account_of(effect);
  logging::warn(kLogTarget, "effect failed",
                {{"effect", debug_name(effect)}, {"account", account ? account->to_string() : ""}, {"error", text}});
}

}  // namespace vandorelle::app_logic::effect
