#pragma once
// Decoders of single header fields into the values a mail message keeps.
// Each takes the field's raw value as GMime's parser keeps it (the text
// after the colon, folding and line ends included), or null when the field
// is absent; both the whole-message parser and the header-block reader use
// them, so that the two give the same message.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/datetime.hpp"
#include "core/model.hpp"
#include "core/uuid.hpp"

namespace vandorelle::providers::parse::fields {

// The Message-ID's id, else the hash of the raw bytes.
std::string identity(const char* message_id, std::span<const std::uint8_t> raw);
// The first mailbox of From, else the placeholder sender.
core::model::EmailAddress sender(const char* from);
// Every mailbox of an address list, groups flattened.
std::vector<core::model::EmailAddress> recipients(const char* value);
// The same two read by GMime's address parser alone, whatever the shape of
// the value: what the plain reader above them must always agree with.
namespace by_gmime {
core::model::EmailAddress sender(const char* from);
std::vector<core::model::EmailAddress> recipients(const char* value);
// Likewise the subject through GMime's unfolding and the header decoders,
// and the id of a Message-ID value (none when it gives no id), which the
// quick readings of plain values must agree with.
std::string subject(const char* value);
std::optional<std::string> message_id(const char* value);
}  // namespace by_gmime
// The instant of a Date field; the epoch when absent or unreadable.
core::DateTime date(const char* value);
// The decoded subject on one line.
std::string subject(const char* value);
// Unfolded text; empty when absent.
std::string unfolded(const char* raw);
// A one-line text that reads as written: a display name, subject or file
// name must not carry line breaks, other control characters or marks that
// turn the text around into the views and the store. Runs of controls
// become one space; the other unsafe marks are dropped.
std::string one_line(std::string_view decoded);
// "type/subtype" (or the type alone) of a Content-Type value, else
// "application/octet-stream".
std::string content_type(const char* value);
// Whether a character may stand in a MIME token (a type, a subtype).
bool is_token_char(char c);
// Whether a Content-Type value is present and names an html subtype.
bool is_html_type(const char* value);

// A message with every field taken from its header block (`last` gives the
// raw value of a field's last occurrence, or null) and the caller's, and an
// empty body.
core::model::Message header_message(const std::function<const char*(const char*)>& last,
                                    std::span<const std::uint8_t> raw, const core::Uuid& account_id,
                                    const std::string& folder, bool is_trash);

}  // namespace vandorelle::providers::parse::fields
