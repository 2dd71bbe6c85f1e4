#pragma once
// Messages of the search box.

#include "app-logic/state/messages/common.hpp"
#include "app-logic/state/search_cut.hpp"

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
  // The conversations cut on the worker, when the search carried the unified
  // list; empty otherwise.
  SearchCut cut = {};
};
struct ClearSearch {};

}  // namespace vandorelle::app_logic::state::msg
