// Keeping the unified lists current without grouping on the UI thread: a
// title change patches the lists it touches, and a change that does need a
// new grouping asks a worker for it while the old list stays shown.

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app-logic/state/release.hpp"
#include "app-logic/state/vandorelle.hpp"
#include "app-logic/state/visible.hpp"
#include "core/grouping.hpp"

namespace vandorelle::app_logic::state {
namespace {

// Whether a conversation's identity key is `key`. Keys begin with the
// account id, so conversations of other accounts need no key computed.
class KeyMatch {
 public:
  explicit KeyMatch(const std::string& key) : key_(key) {}

  bool operator()(const Conversation& conversation) {
    if (account_ != conversation.account_id) {
      account_ = conversation.account_id;
      const std::string prefix = conversation.account_id.to_string() + ":";
      same_account_ = key_.starts_with(prefix);
    }
    return same_account_ && conversation.identity_key() == key_;
  }

 private:
  const std::string& key_;
  std::optional<Uuid> account_;
  bool same_account_ = false;
};

// `list` with the conversations under `key` titled `title`; `list` itself
// when none of them changes.
ConversationList titled(const ConversationList& list, const std::string& key, const std::optional<std::string>& title) {
  KeyMatch match(key);
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const auto& conversation = (*list)[i];
    if (conversation.custom_title != title && match(conversation)) rows.push_back(i);
  }
  if (rows.empty()) return list;
  auto out = *list;
  for (auto row : rows) out[row].custom_title = title;
  return share_conversations(std::move(out));
}

}  // namespace

Effects Vandorelle::regroup_unified(const Uuid& account_id) {
  const auto* account = account_by_id(account_id);
  auto per_folder = conversations.find(account_id);
  if (account == nullptr || per_folder == conversations.end()) return {};
  const auto number = ++unified_numbers;
  unified_regroups[account_id] = {.number = number};
  Effects effects;
  effects.emplace_back(
      Effect::GroupUnified{*account, per_folder->second, all_mail_list(account_id), config.custom_titles, number});
  return effects;
}

Effects Vandorelle::take_regrouped(const Uuid& account_id, std::uint64_t number,
                                   std::optional<std::vector<Conversation>> unified) {
  auto pending = unified_regroups.find(account_id);
  const bool awaited = pending != unified_regroups.end() && pending->second.number == number;
  const std::size_t messages = unified ? message_count(*unified) : 0;
  if (!awaited || !unified) {
    release(std::move(unified), messages);
    return {};
  }
  // Grouped from messages replaced since: the shown list has been patched
  // meanwhile, so it stays until a grouping of them comes. Titles changed
  // since move no conversation, so the answer only needs them again.
  if (pending->second.outdated) {
    release(std::move(unified), messages);
    return regroup_unified(account_id);
  }
  if (pending->second.retitled) apply_titles(*unified, config.custom_titles);
  unified_regroups.erase(pending);
  auto shown = visible_cache.find({account_id, std::string(core::grouping::kUnifiedScope)});
  if (shown != visible_cache.end()) {
    release_list(shown->second);
    visible_cache.erase(shown);
  }
  install_unified(account_id, share_conversations(std::move(*unified)));
  unified_ids.reset();
  reselect_open_conversation();
  return {};
}

void Vandorelle::install_unified(const Uuid& account_id, ConversationList list) const {
  auto& slot = unified_cache[account_id];
  release_list(slot);
  slot = std::move(list);
  unified_shape[account_id] = ++unified_numbers;
}

void Vandorelle::retitle(const std::string& key) {
  const auto entry = config.custom_titles.find(key);
  const auto title = entry == config.custom_titles.end() ? std::nullopt : std::optional<std::string>(entry->second);
  // A list cached under several keys is patched once and stays one list.
  std::unordered_map<const std::vector<Conversation>*, ConversationList> done;
  std::vector<ConversationList> replaced;
  auto patch = [&](ConversationList& list) {
    if (!list) return;
    auto [it, fresh] = done.try_emplace(list.get());
    if (fresh) it->second = titled(list, key, title);
    if (it->second != list) replaced.push_back(std::exchange(list, it->second));
  };
  for (auto& entry_list : unified_cache) patch(entry_list.second);
  for (auto& entry_list : visible_cache) patch(entry_list.second);
  if (search_view_cache) patch(*search_view_cache);
  if (search_results) {
    auto results = search_results->shared();
    patch(results);
    search_results = SharedConversations(std::move(results));
  }
  for (auto& list : replaced) release_list(list);
  // A grouping on its way carries the titles it was asked with.
  for (auto& pending : unified_regroups) pending.second.retitled = true;
}

void Vandorelle::drop_account_views(const Uuid& account_id, bool keep_unified) {
  for (auto it = visible_cache.begin(); it != visible_cache.end();) {
    if (it->first.first != account_id) {
      ++it;
      continue;
    }
    release_list(it->second);
    it = visible_cache.erase(it);
  }
  if (auto it = unified_cache.find(account_id); !keep_unified && it != unified_cache.end()) {
    release_list(it->second);
    unified_cache.erase(it);
    unified_shape.erase(account_id);
  }
  if (search_view_cache) release_list(*search_view_cache);
  search_view_cache.reset();
  unified_ids.reset();
}

}  // namespace vandorelle::app_logic::state
