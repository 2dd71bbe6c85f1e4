// The unified grouping over shared messages.

#include "app-logic/state/unified.hpp"

#include "app-logic/state/shared_conversations.hpp"
#include "core/grouping.hpp"

namespace vandorelle::app_logic::state {

std::vector<core::model::MessagePtr> unified_messages(const std::vector<Conversation>& per_folder) {
  std::vector<core::model::MessagePtr> messages;
  messages.reserve(message_count(per_folder));
  for (const auto& conversation : per_folder) {
    const auto& shared = conversation.messages.pointers();
    messages.insert(messages.end(), shared.begin(), shared.end());
  }
  return messages;
}

std::vector<Conversation> group_unified(const std::vector<Conversation>& per_folder,
                                        const core::model::Account& account) {
  return core::grouping::group_shared(unified_messages(per_folder), account, true);
}

}  // namespace vandorelle::app_logic::state
