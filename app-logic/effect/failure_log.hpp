#pragma once
// The log line of a failed effect: one WARN per effect whose answer reports
// a failure, with the effect, its account and the failure's display text.
// Display texts carry no secret (no password, token or code), so they are
// logged as they are.

#include <optional>
#include <string>
#include <string_view>

#include "app-logic/effect/effect.hpp"
#include "app-logic/state/message.hpp"

namespace vandorelle::app_logic::effect {

// The failure the answer reports, if any. A reply that went out but whose
// Sent copy failed counts; a folder listing reports none (its step logs).
std::optional<std::string> answer_failure(const Effect& effect, const state::Message& answer);

void log_failure(const Effect& effect, std::string_view text);

}  // namespace vandorelle::app_logic::effect
