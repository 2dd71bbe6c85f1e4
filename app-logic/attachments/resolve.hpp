#pragma once
// Finding the attachment a click refers to, and the text shown when its
// bytes cannot be read.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "core/model.hpp"
#include "core/provider.hpp"

namespace vandorelle::app_logic::attachments {

struct ResolvedAttachment {
  core::model::Account account;
  core::model::Message message;
  std::string file_name;
};

// Looks the message up in `conversations` (list order, then message order)
// and its account in `accounts`; the failure is the status text.
std::expected<ResolvedAttachment, std::string> resolve_attachment(
    std::span<const core::model::Conversation> conversations, std::span<const core::model::Account> accounts,
    std::string_view message_id, std::size_t index);

std::string attachment_error(const core::provider::ProviderError& error);

}  // namespace vandorelle::app_logic::attachments
