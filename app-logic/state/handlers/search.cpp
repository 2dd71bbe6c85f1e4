// The search box: debounced queries, field pills and their results.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "app-logic/state/handlers/handlers.hpp"
#include "app-logic/state/memory.hpp"
#include "core/text.hpp"

namespace vandorelle::app_logic::state {
namespace {

constexpr std::array<std::string_view, 4> kSearchFields = {"from", "to", "subject", "body"};

// Whether a search answer still belongs to what the box shows now.
bool is_current(const Vandorelle& state, const msg::SearchResults& results) {
  return results.generation == state.search_generation && !state.effective_search_query().empty() &&
         state.selected_account_id() == results.account_id;
}

// The account's unified conversations holding at least one of the ids: the
// cached unified list itself when every conversation has a hit, else a copy
// of the conversations that have one.
SharedConversations conversations_with(const Vandorelle& state, const Uuid& account_id,
                                       const std::vector<std::string>& ids) {
  const auto unified = state.unified_conversations_cached(account_id);
  // Built at the first answer after the list changed; typing reuses it.
  if (!state.unified_ids || !state.unified_ids->indexes(unified)) state.unified_ids.emplace(unified);
  const auto held = state.unified_ids->holding(ids);
  if (std::find(held.begin(), held.end(), false) == held.end()) return SharedConversations(unified);
  std::vector<Conversation> out;
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (held[i]) out.push_back((*unified)[i]);
  }
  return out;
}

// Lets go of the results and their view. Results that were a copy of their
// own give their memory back when big; shared ones free nothing.
void drop_search_results(Vandorelle& state) {
  state.search_view_cache.reset();
  if (!state.search_results) return;
  const auto& results = *state.search_results;
  const std::size_t freed = results.sole_holder() ? message_count(*results) : 0;
  state.search_results.reset();
  give_back_memory(freed);
}

}  // namespace

std::vector<std::string> Vandorelle::unused_search_fields() const {
  std::vector<std::string> fields;
  for (auto field : kSearchFields) {
    const bool used =
        std::any_of(search_pills.begin(), search_pills.end(), [&](const msg::SearchPill& p) { return p.first == field; });
    if (!used) fields.emplace_back(field);
  }
  return fields;
}

std::string Vandorelle::effective_search_query() const {
  std::vector<std::string> terms;
  for (const auto& [field, value] : search_pills) {
    const auto trimmed = core::text::trim(value);
    if (!trimmed.empty()) terms.push_back(fmt::format("{}:{}", field, trimmed));
  }
  const auto text = core::text::trim(search_text);
  if (!text.empty()) terms.emplace_back(text);
  return fmt::format("{}", fmt::join(terms, " "));
}

void Vandorelle::clear_search() {
  search_text.clear();
  search_pills.clear();
  ++search_generation;
  drop_search_results(*this);
}

std::vector<Conversation>& Vandorelle::edit_search_results() {
  unified_cache.clear();
  search_view_cache.reset();
  return search_results->edit();
}

Effects handle(Vandorelle& state, msg::SearchChanged&& m) {
  state.search_pills = std::move(m.pills);
  state.search_text = std::move(m.text);
  state.selected_conversation.reset();
  state.open_conversation_key.reset();
  ++state.search_generation;
  state.search_view_cache.reset();
  if (state.effective_search_query().empty()) {
    drop_search_results(state);
    return {};
  }
  Effects effects;
  effects.emplace_back(Effect::DebounceSearch{state.search_generation});
  return effects;
}

Effects handle(Vandorelle& state, msg::SearchDebounced&& m) {
  const auto* account = state.selected_account_ref();
  auto query = state.effective_search_query();
  if (m.generation != state.search_generation || query.empty() || account == nullptr) return {};
  Effects effects;
  effects.emplace_back(Effect::Search{*account, std::move(query), m.generation});
  return effects;
}

Effects handle(Vandorelle& state, msg::SearchResults&& m) {
  // A superseded answer, an error included, changes nothing at all.
  if (!is_current(state, m)) return {};
  if (!m.result) {
    state.status = fmt::format("Search failed: {}", m.result.error());
    return {};
  }
  // Replaced, not dropped: the next results take the memory of these again.
  state.search_results = conversations_with(state, m.account_id, *m.result);
  // Also finds a chat opened meanwhile again in the new list, or closes it.
  state.search_view_changed();
  return {};
}

Effects handle(Vandorelle& state, msg::ClearSearch&&) {
  state.clear_search();
  // The list under an open chat changes back to the folder's.
  state.search_view_changed();
  return {};
}

}  // namespace vandorelle::app_logic::state
