#pragma once
// Finding the attachment a click refers to, and the text shown when its
// bytes cannot be read.

#include <cstddef>
#include <expected>
#include <optional>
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

// A message as a click names it: its id and, where it has one, its cache
// row, which tells apart messages whose id was computed from identical
// headers.
struct MessageRef {
  MessageRef(std::string_view message_id, std::optional<core::model::StoredRow> stored = std::nullopt)  // NOLINT
      : id(message_id), row(std::move(stored)) {}
  std::string_view id;
  std::optional<core::model::StoredRow> row;
};

// Looks the message up in `conversations` (list order, then message order)
// and its account in `accounts`; the failure is the status text.
std::expected<ResolvedAttachment, std::string> resolve_attachment(
    std::span<const core::model::Conversation> conversations, std::span<const core::model::Account> accounts,
    MessageRef message, std::size_t index);

std::string attachment_error(const core::provider::ProviderError& error);

}  // namespace vandorelle::app_logic::attachments
