// Cutting a search answer from the unified list.

#include "app-logic/state/search_cut.hpp"

#include <algorithm>

namespace vandorelle::app_logic::state {

SearchCut cut_search(ConversationList from, std::shared_ptr<const MessageIndex> index,
                     const std::vector<std::string>& ids) {
  if (!index) index = std::make_shared<const MessageIndex>(from);
  const auto held = index->holding(ids);
  const auto hit = static_cast<std::size_t>(std::count(held.begin(), held.end(), true));
  if (hit == held.size()) return {from, std::move(index), from};
  std::vector<Conversation> out;
  out.reserve(hit);
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (held[i]) out.push_back((*from)[i]);
  }
  return {std::move(from), std::move(index), share_conversations(std::move(out))};
}

}  // namespace vandorelle::app_logic::state
