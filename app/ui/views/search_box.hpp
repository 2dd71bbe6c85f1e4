#pragma once
// The search box's page actions and the payload its page script sends.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ui/views/routes.hpp"

namespace vandorelle::ui {

namespace search_actions {
// value: the line's contents as a SearchPayload in JSON
inline constexpr std::string_view kChanged = "search-changed";
inline constexpr std::string_view kClear = "clear-search";
}  // namespace search_actions

// What the search line holds: the text before the first pill, then one
// (field, text after it) pair per pill in line order. Texts are untrimmed.
struct SearchPayload {
  std::string free_text;
  std::vector<std::pair<std::string, std::string>> tags;
  friend bool operator==(const SearchPayload&, const SearchPayload&) = default;
};

// Reads {"free_text": ..., "tags": [[field, text], ...]} (both keys required,
// each once, others ignored) or the array [free_text, tags].
std::expected<SearchPayload, std::string> parse_search_payload(std::string_view json);

void add_search_routes(AppRouter& router);

}  // namespace vandorelle::ui
