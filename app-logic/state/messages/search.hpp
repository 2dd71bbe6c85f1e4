#pragma once
// Messages of the search box.

#include "app-logic/state/messages/common.hpp"

namespace vandorelle::app_logic::state::msg {

using SearchPill = std::pair<std::string, std::string>;  // (field, value)

struct SearchChanged {
  std::string text;
  std::vector<SearchPill> pills;
};
struct SearchDebounced {
  std::uint64_t generation = 0;
};
struct SearchResults {
  std::expected<std::vector<std::string>, std::string> result;  // ids of matching messages
  Uuid account_id;
  std::uint64_t generation = 0;
};
struct ClearSearch {};

}  // namespace vandorelle::app_logic::state::msg
