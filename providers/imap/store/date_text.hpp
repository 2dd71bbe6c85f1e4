#pragma once
// The text form of a message date in the cache: RFC 3339 with the message's
// own offset, "Z" for a zero offset, the fraction only when not zero and
// without trailing zeros.

#include <expected>
#include <string>

#include "core/datetime.hpp"

namespace vandorelle::providers::imap::store {

// Fails for what RFC 3339 cannot write: a year outside 0000..9999 or an
// offset that is not a whole number of minutes (or a day or more).
std::expected<std::string, std::string> stored_date_text(const core::DateTime& date);

}  // namespace vandorelle::providers::imap::store
