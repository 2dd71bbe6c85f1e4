#pragma once
// Fast decoding of the address and attachment columns in the exact compact
// form this store writes them. Any other text (white space, escapes,
// non-ASCII, other keys or key order) gives nullopt, and the caller hands it
// to the full JSON reader, which owns every error text.

#include <optional>
#include <string_view>
#include <vector>

#include "core/model.hpp"

namespace vandorelle::providers::imap::store {

// {"address":"…","display_name":null|"…"}
std::optional<core::model::EmailAddress> compact_address(std::string_view text);
// [] or [address,…]
std::optional<std::vector<core::model::EmailAddress>> compact_addresses(std::string_view text);
// [] or [{"filename":"…","content_type":"…","size":N},…]
std::optional<std::vector<core::model::Attachment>> compact_attachments(std::string_view text);

}  // namespace vandorelle::providers::imap::store
