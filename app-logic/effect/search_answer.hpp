#pragma once
// The answer to a search, made on its worker thread from the hit ids.

#include <expected>
#include <string>
#include <vector>

#include "app-logic/effect/effect.hpp"
#include "app-logic/state/message.hpp"

namespace vandorelle::app_logic::effect {

// The ids, and when the search carried the unified list, the conversations
// holding them cut from it here, off the UI thread.
state::msg::SearchResults search_answer(const Effect::Search& e,
                                        std::expected<std::vector<std::string>, std::string> ids);

}  // namespace vandorelle::app_logic::effect
