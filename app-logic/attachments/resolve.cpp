/*
 * Traces a clicked attachment back to its message and account and words the failures for display.
 * resolve_attachment checks the message first, then the index, then the account, so the text names
 * the first thing missing. The result holds copies, so it stays usable when the lists change.
 */
#include "app-logic/attachments/resolve.hpp"

#include <fmt/format.h>

namespace vandorelle::app_logic::attachments {
namespace {

const core::model::Message* find_message(std::span<const core::model::Conversation> conversations,
                                         MessageRef ref) {
  for (const auto& conversation : conversations) {
    for (const auto& message : conversation.messages) {
      // Without a row in ref the first message with the id wins; with one, the row must match too.
      if (message.id == ref.id && (!ref.row || message.row == ref.row)) return &message;
    }
  }
  return nullptr;
}

}  // namespace

std::expected<ResolvedAttachment, std::string> resolve_attachment(
    std::span<const core::model::Conversation> conversations, std::span<const core::model::Account> accounts,
    MessageRef ref, std::size_t index) {
  const core::model::Message* message = find_message(conversations, ref);
  if (message == nullptr) return std::unexpected("That message is no longer available.");
  if (index >= message->attachments.size()) return std::unexpected("That attachment is no longer available.");
  for (const auto& account : accounts) {
    if (account.id == message->account_id) return ResolvedAttachment{account, *message, message->attachments[index].filename};
  }
  return std::unexpected("The account for this message is not loaded.");
}

// A message the provider cannot find gets advice to refresh; other failures show the provider's
// own text.
std::string attachment_error(const core::provider::ProviderError& error) {
  if (error.kind() == core::provider::ProviderError::Kind::MessageNotFound)
    return "Attachment not downloaded yet — refresh this account to fetch it.";
  return fmt::format("Could not load attachment: {}", error.to_string());
}

}  // namespace vandorelle::app_logic::attachments
