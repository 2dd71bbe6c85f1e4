// The unified grouping over shared messages.

#include "app-logic/state/unified.hpp"

#include "app-logic/state/shared_conversations.hpp"
#include "app-logic/state/unified_copies.hpp"
#include "core/grouping.hpp"

namespace vandorelle::app_logic::state {

std::vector<core::model::MessagePtr> unified_messages(const std::vector<Conversation>& per_folder,
                                                      std::span<const std::string> all_mail_folders) {
  std::vector<core::model::MessagePtr> messages;
  // Reserves for all copies, an upper bound on what remains once duplicates are dropped.
  messages.reserve(message_count(per_folder));
  for (const auto& conversation : per_folder) {
    const auto& shared = conversation.messages.pointers();
    messages.insert(messages.end(), shared.begin(), shared.end());
  }
  // One flag per position in `messages`, so the flags are taken before the loop below shifts
  // anything.
  const auto keep = copies_to_keep(messages, all_mail_folders);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    // Compacts in place and keeps the order: `kept` never passes `i`, so no unread entry is
    // overwritten. With flags true, false, true, the third message moves to slot 1 and the resize
    // leaves two.
    if (keep[i]) messages[kept++] = std::move(messages[i]);
  }
  messages.resize(kept);
  return messages;
}

std::vector<Conversation> group_unified(const std::vector<Conversation>& per_folder,
                                        const core::model::Account& account,
                                        std::span<const std::string> all_mail_folders) {
  return core::grouping::group_shared(unified_messages(per_folder, all_mail_folders), account, true);
}

}  // namespace vandorelle::app_logic::state
