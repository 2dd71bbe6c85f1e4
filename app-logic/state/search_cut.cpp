// Cutting a search answer from the unified list.

#include "app-logic/state/search_cut.hpp"

#include <algorithm>

namespace vandorelle::app_logic::state {
namespace {

// Rows index the list unchecked, so each must be below its size; the result follows the order of
// the rows.
ConversationList at_rows(const std::vector<Conversation>& list, const std::vector<std::uint32_t>& rows) {
  std::vector<Conversation> out;
  out.reserve(rows.size());
  for (auto row : rows) out.push_back(list[row]);
  return share_conversations(std::move(out));
}

}  // namespace

SearchCut cut_search(ConversationList from, std::shared_ptr<const MessageIndex> index,
                     const std::vector<std::string>& ids) {
  // The index is built while `from` is still held here; it is moved away only in the last return.
  if (!index) index = std::make_shared<const MessageIndex>(from);
  const auto held = index->holding(ids);
  const auto hit = static_cast<std::size_t>(std::count(held.begin(), held.end(), true));
  // An empty list also ends here, with 0 of 0 hit. Otherwise no hits leave `rows` empty too, so
  // empty rows alone do not mean that everything matched.
  if (hit == held.size()) return {from, std::move(index), from};
  std::vector<std::uint32_t> rows;
  rows.reserve(hit);
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (held[i]) rows.push_back(static_cast<std::uint32_t>(i));
  }
  auto conversations = at_rows(*from, rows);
  return {std::move(from), std::move(index), std::move(conversations), 0, std::move(rows)};
}

SearchCut cut_alike(const SearchCut& cut, ConversationList now) {
  // Pointer equality marks a cut that took the whole list; its rows are empty and would select
  // nothing.
  if (cut.conversations == cut.from) return {now, nullptr, now, cut.shape};
  return {now, nullptr, at_rows(*now, cut.rows), cut.shape, cut.rows};
}

}  // namespace vandorelle::app_logic::state
