#pragma once
// Fetched message bytes (a header block during sync, the whole message when
// a body is fetched) → a mail message ready for the store, with the decoded
// bytes of each attachment. Pure: no I/O, no logging, no errors.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"

namespace vandorelle::providers::parse {

using core::model::EmailAddress;
using core::model::Message;

// Sender of a message that names none usable.
inline constexpr std::string_view kPlaceholderSender = "unknown@unknown.invalid";

struct ParsedMessage {
  Message message;
  // One entry per attachment, parallel to message.attachments.
  std::vector<std::vector<std::uint8_t>> payloads;
};

// Nothing when the bytes are not a message at all.
std::optional<ParsedMessage> parse_message_full(std::span<const std::uint8_t> raw, const core::Uuid& account_id,
                                                const std::string& folder, bool is_trash);

// The same message from a header block alone (as the folder sync fetches
// it), read without building a whole MIME message where the block allows.
std::optional<ParsedMessage> parse_header_block(std::span<const std::uint8_t> raw, const core::Uuid& account_id,
                                                const std::string& folder, bool is_trash);

// One parsed mailbox → an address: the address must be non-blank; a blank
// name means none. Both are trimmed; nothing else changes.
std::optional<EmailAddress> addr_to_email(std::optional<std::string_view> name,
                                          std::optional<std::string_view> address);

// "hash:" + SipHash-1-3 of the raw bytes, for messages without Message-ID.
std::string hash_identity(std::span<const std::uint8_t> raw);
// Whether `id` is such a hash, which different messages with byte-identical
// headers share.
bool is_hash_identity(std::string_view id);

}  // namespace vandorelle::providers::parse
