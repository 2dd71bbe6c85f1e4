// Changing single messages of an account's lists in place of grouping again:
// a seen flag or a body changes no conversation's members or order, so each
// list keeps its shape and only the changed messages are swapped.

#include <functional>
#include <unordered_map>

#include "app-logic/state/vandorelle.hpp"

namespace vandorelle::app_logic::state {
namespace {

using core::model::MessagePtr;
using Swaps = std::unordered_map<const MailMessage*, MessagePtr>;

// The changed message, shared, or null when `change` leaves it as it is.
MessagePtr changed(const MailMessage& message, const Vandorelle::MessageChange& change) {
  auto now = change(message);
  // Changeable objects, as every message is (see MessageList::edit).
  return now ? std::make_shared<MailMessage>(std::move(*now)) : nullptr;
}

// A copy of `list` with the swapped messages replaced, the others shared.
// With `change`, messages that no swap names are offered to it as well (a
// list holding messages of its own) and their swaps recorded.
ConversationList patched(const std::vector<Conversation>& list, Swaps& swaps,
                         const Vandorelle::MessageChange* change) {
  std::vector<Conversation> out = list;
  for (auto& conversation : out) {
    for (std::size_t i = 0; i < conversation.messages.size(); ++i) {
      const MessagePtr& old = conversation.messages.shared(i);
      auto it = swaps.find(old.get());
      if (it == swaps.end() && change != nullptr) {
        if (auto now = changed(*old, *change)) it = swaps.emplace(old.get(), std::move(now)).first;
      }
      if (it != swaps.end()) conversation.messages.replace(i, it->second);
    }
  }
  return share_conversations(std::move(out));
}

}  // namespace

bool Vandorelle::change_messages(const Uuid& account_id, const MessageChange& change) {
  auto found = conversations.find(account_id);
  if (found == conversations.end()) return false;
  Swaps swaps;
  for (auto& conversation : found->second) {
    for (std::size_t i = 0; i < conversation.messages.size(); ++i) {
      const MessagePtr& old = conversation.messages.shared(i);
      auto now = changed(*old, change);
      if (!now) continue;
      swaps.emplace(old.get(), now);
      conversation.messages.replace(i, std::move(now));
    }
  }
  const bool searched = search_results && selected_account_id() == account_id;
  if (swaps.empty() && !searched) return false;
  // Every cached list of the account shares its messages with the lists
  // above: each is patched once, and a list cached under two keys stays one.
  std::unordered_map<const std::vector<Conversation>*, ConversationList> done;
  auto patch = [&](ConversationList& list, const MessageChange* own = nullptr) {
    if (!list) return;
    auto [it, fresh] = done.try_emplace(list.get());
    if (fresh) it->second = patched(*list, swaps, own);
    list = it->second;
  };
  if (searched) {
    // Results may hold messages of their own: offered to `change` too.
    ConversationList results = search_results->shared();
    patch(results, &change);
    if (swaps.empty()) return false;
    search_results = SharedConversations(std::move(results));
    search_view_cache.reset();
  }
  if (auto it = unified_cache.find(account_id); it != unified_cache.end()) patch(it->second);
  for (auto& [key, list] : visible_cache) {
    if (key.first == account_id) patch(list);
  }
  // Built over the lists replaced just now.
  unified_ids.reset();
  // A grouping on its way holds the messages as they were.
  if (auto pending = unified_regroups.find(account_id); pending != unified_regroups.end()) pending->second.outdated = true;
  return true;
}

}  // namespace vandorelle::app_logic::state
