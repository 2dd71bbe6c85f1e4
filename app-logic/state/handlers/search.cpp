// The search box: debounced queries, field pills and their results.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "app-logic/state/handlers/handlers.hpp"
#include "app-logic/state/release.hpp"
#include "app-logic/state/search_cut.hpp"
#include "core/text.hpp"

namespace vandorelle::app_logic::state {
namespace {

constexpr std::array<std::string_view, 4> kSearchFields = {"from", "to", "subject", "body"};

// Whether a search answer still belongs to what the box shows now.
bool is_current(const Vandorelle& state, const msg::SearchResults& results) {
  return results.generation == state.search_generation && !state.effective_search_query().empty() &&
         state.selected_account_id() == results.account_id;
}

// The account's unified list as cached now; none when it is to be regrouped.
ConversationList cached_unified(const Vandorelle& state, const Uuid& account_id) {
  auto it = state.unified_cache.find(account_id);
  return it == state.unified_cache.end() ? nullptr : it->second;
}

// The state's index of the account's unified list, when it has one.
std::shared_ptr<const MessageIndex> unified_index(const Vandorelle& state, const ConversationList& unified) {
  return state.unified_ids && state.unified_ids->indexes(unified) ? state.unified_ids : nullptr;
}

// The answer's conversations: the worker's cut while the list it was cut
// from is still the account's unified list, else cut here from the list as
// it is now. The index goes with it, so that typing reuses it.
SearchCut take_cut(Vandorelle& state, msg::SearchResults& m) {
  if (m.cut.from && m.cut.from == cached_unified(state, m.account_id)) return std::exchange(m.cut, {});
  const auto unified = state.unified_conversations_cached(m.account_id);
  return cut_search(unified, unified_index(state, unified), *m.result);
}

// About how many strings and messages letting go of the answer frees: its
// ids, and a stale cut's lists, which may be their last holder.
std::size_t weight(const msg::SearchResults& m) {
  const std::size_t ids = m.result ? m.result->size() : 0;
  return m.cut.from ? ids + kReleaseElsewhereFrom : ids;
}

// Puts `results` in place of the shown ones. The old ones, unless they are
// the cached unified list, are freed off this thread when big, once views
// showing them let go too; `give_back` then returns the heap.
void replace_search_results(Vandorelle& state, std::optional<SharedConversations> results, bool give_back) {
  state.search_view_cache.reset();
  auto old = std::exchange(state.search_results, std::move(results));
  if (!old) return;
  const ConversationList list = old->shared();
  old.reset();
  const bool cached = std::any_of(state.unified_cache.begin(), state.unified_cache.end(),
                                  [&](const auto& entry) { return entry.second == list; });
  if (!cached) release_shared(list, message_count(*list), give_back);
}

// Lets go of the results and their view; big ones give their memory back.
void drop_search_results(Vandorelle& state) { replace_search_results(state, std::nullopt, true); }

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
  // Unified list and index go along, so that the worker cuts the answer.
  auto unified = state.unified_conversations_cached(account->id);
  auto index = unified_index(state, unified);
  Effects effects;
  effects.emplace_back(Effect::Search{*account, std::move(query), m.generation, std::move(unified), std::move(index)});
  return effects;
}

Effects handle(Vandorelle& state, msg::SearchResults&& m) {
  // A superseded answer, an error included, changes nothing at all.
  if (!is_current(state, m)) {
    release(std::move(m), weight(m));
    return {};
  }
  if (!m.result) {
    state.status = fmt::format("Search failed: {}", m.result.error());
    return {};
  }
  auto cut = take_cut(state, m);
  state.unified_ids = std::move(cut.index);
  release(std::move(m), weight(m));
  // Replaced, not dropped: the next results take the memory of these again.
  replace_search_results(state, SharedConversations(std::move(cut.conversations)), false);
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
