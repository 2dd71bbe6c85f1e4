#pragma once
// Fast decoding of the address and attachment columns in the exact compact
// form this store writes them. Any other text (white space, escapes,
// non-ASCII, other keys or key order) gives nullopt, and the caller hands it
// to the full JSON reader, which owns every error text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"

namespace vandorelle::providers::imap::store {

// {"address":"…","display_name":null|"…"}
std::optional<core::model::EmailAddress> compact_address(std::string_view text);
// Well-formed UTF-8 without control characters, quotes or backslashes: the
// JSON writer copies such a text unchanged, and reading it back gives it
// byte for byte.
bool is_unescaped_json_text(std::string_view text);
// Whether every text of the address is unescaped JSON text.
bool is_plain_address(const core::model::EmailAddress& address);
// The texts the general writer gives for an address and an address list,
// written directly where every string is unescaped JSON text, and by the
// general writer otherwise.
std::string compact_address_text(const core::model::EmailAddress& address);
std::string compact_addresses_text(const core::SharedList<core::model::EmailAddress>& addresses);
// [] or [address,…]
std::optional<std::vector<core::model::EmailAddress>> compact_addresses(std::string_view text);
// [] or [{"filename":"…","content_type":"…","size":N},…]
std::optional<std::vector<core::model::Attachment>> compact_attachments(std::string_view text);

}  // namespace vandorelle::providers::imap::store
