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
// from is still the account's unified list, or taken by row from the list
// as patched since; none when the list was grouped again meanwhile, so that
// the answer is cut again off this thread. An answer that carries no list
// is cut here. The index goes with it, so that typing reuses it.
std::optional<SearchCut> take_cut(Vandorelle& state, msg::SearchResults& m) {
  if (m.cut.from) {
    const auto now = cached_unified(state, m.account_id);
    if (m.cut.from == now) return std::exchange(m.cut, {});
    const auto shape = state.unified_shape.find(m.account_id);
    const bool alike = now && shape != state.unified_shape.end() && shape->second == m.cut.shape &&
                       now->size() == m.cut.from->size();
    if (!alike) return std::nullopt;
    return cut_alike(m.cut, now);
  }
  const auto unified = state.unified_conversations_cached(m.account_id);
  return cut_search(unified, unified_index(state, unified), *m.result);
}

// The search of the current query, with the account's unified list and its
// index for the worker to cut the answer from.
Effects start_search(const Vandorelle& state, const core::model::Account& account, std::string query) {
  auto unified = state.unified_conversations_cached(account.id);
  auto index = unified_index(state, unified);
  const auto shape = state.unified_shape.find(account.id);
  Effects effects;
  effects.emplace_back(Effect::Search{account, std::move(query), state.search_generation, std::move(unified),
                                      std::move(index), shape == state.unified_shape.end() ? 0 : shape->second});
  return effects;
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

Effects handle(Vandorelle& state, msg::SearchChanged&& m) {
  state.search_pills = std::move(m.pills);
  state.search_text = std::move(m.text);
  state.stash_composer();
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
  return start_search(state, *account, std::move(query));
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
  release(std::move(m), weight(m));
  // The results shown stay until the search run again answers.
  if (!cut) return start_search(state, *state.selected_account_ref(), state.effective_search_query());
  if (cut->index) state.unified_ids = std::move(cut->index);
  // Replaced, not dropped: the next results take the memory of these again.
  replace_search_results(state, SharedConversations(std::move(cut->conversations)), false);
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
