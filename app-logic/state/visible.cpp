// The visible conversation lists and their caches. Views ask for them on
// every render, so each is computed once per change and then shared.

#include "app-logic/state/visible.hpp"

#include <map>
#include <optional>
#include <string>

#include "app-logic/state/unified_copies.hpp"
#include "app-logic/state/unified.hpp"
#include "core/grouping.hpp"

namespace vandorelle::app_logic::state {
namespace {

using core::grouping::kUnifiedScope;

// Looks up custom titles. Identity keys begin with "<account id>:", so the
// conversations of an account without any title need no key computed at all
// (a key costs a grouping-key lookup per person).
class Titles {
 public:
  explicit Titles(const TitleMap& titles) : titles_(titles) {}

  std::optional<std::string> of(const Conversation& conversation) {
    if (!account_has_titles(conversation.account_id)) return std::nullopt;
    auto it = titles_.find(conversation.identity_key());
    return it == titles_.end() ? std::nullopt : std::optional<std::string>(it->second);
  }

 private:
  bool account_has_titles(const Uuid& account_id) {
    if (account_ != account_id) {
      const std::string prefix = account_id.to_string() + ":";
      auto it = titles_.lower_bound(prefix);
      account_ = account_id;
      has_titles_ = it != titles_.end() && it->first.starts_with(prefix);
    }
    return has_titles_;
  }

  const TitleMap& titles_;
  std::optional<Uuid> account_;
  bool has_titles_ = false;
};

const std::vector<Conversation>* account_conversations(const Vandorelle& state, const Uuid& id) {
  auto it = state.conversations.find(id);
  return it == state.conversations.end() ? nullptr : &it->second;
}

}  // namespace

void apply_titles(std::vector<Conversation>& list, const TitleMap& titles) {
  Titles lookup(titles);
  for (auto& conversation : list) conversation.custom_title = lookup.of(conversation);
}

std::vector<Conversation> filter_conversations(std::string_view folder,
                                               const std::vector<Conversation>& conversations) {
  std::vector<Conversation> out;
  for (const auto& conversation : conversations) {
    if (conversation.scope == folder) out.push_back(conversation);
  }
  return out;
}

ConversationList compute_visible_conversations(const Vandorelle& state) {
  // The results carry the titles already: cut from the titled unified list,
  // and titled again in place when a title changes.
  if (state.search_results) return state.search_results->shared();
  const auto* account = state.selected_account_ref();
  const auto* all = account == nullptr ? nullptr : account_conversations(state, account->id);
  if (all == nullptr) return share_conversations({});
  auto folder = state.active_folder();
  // The unified list carries the titles already.
  if (folder == kUnifiedScope) return state.unified_conversations_cached(account->id);
  auto list = filter_conversations(*folder, *all);
  apply_titles(list, state.config.custom_titles);
  return share_conversations(std::move(list));
}

std::vector<std::string> Vandorelle::all_mail_list(const Uuid& account_id) const {
  const auto folders = all_mail_of(all_mail_folders, account_id);
  return {folders.begin(), folders.end()};
}

ConversationList Vandorelle::unified_conversations_cached(const Uuid& account_id) const {
  if (auto it = unified_cache.find(account_id); it != unified_cache.end()) return it->second;
  // Being grouped on a worker, with no older list to show meanwhile.
  if (unified_regroups.contains(account_id)) return share_conversations({});
  std::vector<Conversation> list;
  const auto* account = account_by_id(account_id);
  const auto* all = account_conversations(*this, account_id);
  if (account != nullptr && all != nullptr) {
    list = group_unified(*all, *account, all_mail_of(all_mail_folders, account_id));
    // Titled here, not in a copy: a title change empties this cache too.
    apply_titles(list, config.custom_titles);
  }
  install_unified(account_id, share_conversations(std::move(list)));
  return unified_cache.at(account_id);
}

ConversationList Vandorelle::visible_conversations() const {
  if (search_results) {
    if (!search_view_cache) search_view_cache = compute_visible_conversations(*this);
    return *search_view_cache;
  }
  const auto* account = selected_account_ref();
  if (account == nullptr) return compute_visible_conversations(*this);
  // An entry under the chosen folder shows that the folder existed when it
  // was computed, and any change of folders or conversations empties the
  // cache: a hit needs no look at the folder names.
  if (chosen_folder) {
    if (auto it = visible_cache.find({account->id, *chosen_folder}); it != visible_cache.end()) return it->second;
  }
  std::pair<Uuid, std::string> key{account->id, active_folder().value_or(std::string(kUnifiedScope))};
  if (auto it = visible_cache.find(key); it != visible_cache.end()) return it->second;
  return visible_cache.emplace(std::move(key), compute_visible_conversations(*this)).first->second;
}

}  // namespace vandorelle::app_logic::state
