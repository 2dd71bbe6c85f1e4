// Search answers and their cut.

#include "app-logic/effect/search_answer.hpp"

namespace vandorelle::app_logic::effect {

state::msg::SearchResults search_answer(const Effect::Search& e,
                                        std::expected<std::vector<std::string>, std::string> ids) {
  // The ids are moved away here, so the code below must read them through the answer.
  state::msg::SearchResults answer{std::move(ids), e.account.id, e.generation};
  // A failed search, or one without the unified list, leaves the cut as constructed.
  if (answer.result && e.unified) {
    answer.cut = state::cut_search(e.unified, e.index, *answer.result);
    answer.cut.shape = e.shape;
  }
  return answer;
}

}  // namespace vandorelle::app_logic::effect
