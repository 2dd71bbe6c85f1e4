// The search box: debounced queries, field pills and their results.

#include "app-logic/state/handlers/handlers.hpp"

namespace vandorelle::app_logic::state {

// Not built yet: searching changes nothing.
std::vector<std::string> Vandorelle::unused_search_fields() const { return {}; }
std::string Vandorelle::effective_search_query() const { return {}; }
void Vandorelle::clear_search() {
  search_text.clear();
  search_pills.clear();
  search_results.reset();
  ++search_generation;
}

Effects handle(Vandorelle&, msg::SearchChanged&&) { return {}; }
Effects handle(Vandorelle&, msg::SearchDebounced&&) { return {}; }
Effects handle(Vandorelle&, msg::SearchResults&&) { return {}; }

Effects handle(Vandorelle& state, msg::ClearSearch&&) {
  state.clear_search();
  return {};
}

}  // namespace vandorelle::app_logic::state
