// Shared conversation lists and their copy on change.

#include "app-logic/state/shared_conversations.hpp"

#include <atomic>
#include <numeric>

namespace vandorelle::app_logic::state {

ConversationList share_conversations(std::vector<Conversation> list) {
  return std::make_shared<std::vector<Conversation>>(std::move(list));
}

std::size_t message_count(const std::vector<Conversation>& list) {
  return std::accumulate(list.begin(), list.end(), std::size_t{0},
                         [](std::size_t n, const Conversation& c) { return n + c.messages.size(); });
}

SharedConversations::SharedConversations(std::vector<Conversation> list)
    : list_(share_conversations(std::move(list))) {}

std::vector<Conversation>& SharedConversations::edit() {
  if (!sole_holder()) list_ = share_conversations(*list_);
  // A worker that held the list may have let go just now: its reads of it
  // come before the writes that follow.
  std::atomic_thread_fence(std::memory_order_acquire);
  // The object itself was made changeable by share_conversations().
  return const_cast<std::vector<Conversation>&>(*list_);
}

}  // namespace vandorelle::app_logic::state
