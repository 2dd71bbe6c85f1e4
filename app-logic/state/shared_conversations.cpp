// Shared conversation lists.

#include "app-logic/state/shared_conversations.hpp"

#include <numeric>
#include <utility>

#include "app-logic/state/release.hpp"

namespace vandorelle::app_logic::state {

ConversationList share_conversations(std::vector<Conversation> list) {
  return std::make_shared<std::vector<Conversation>>(std::move(list));
}

std::size_t message_count(const std::vector<Conversation>& list) {
  // The typed zero makes the sum a size_t; a plain 0 would add up in int. Conversations of 3, 0
  // and 5 messages give 8.
  return std::accumulate(list.begin(), list.end(), std::size_t{0},
                         [](std::size_t n, const Conversation& c) { return n + c.messages.size(); });
}

void release_list(ConversationList& list) {
  if (!list) return;
  // Counted before the exchange below, which leaves the caller's pointer null.
  const std::size_t messages = message_count(*list);
  release_shared(std::exchange(list, nullptr), messages);
}

// Even an empty vector gets a list of its own, so the pointer is set.
SharedConversations::SharedConversations(std::vector<Conversation> list)
    : list_(share_conversations(std::move(list))) {}

}  // namespace vandorelle::app_logic::state
