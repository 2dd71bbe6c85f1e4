#pragma once
// The Date header of Internet mail (RFC 5322 with the obsolete forms of
// RFC 822 that real mail still carries), read into a moment with its offset.

#include <optional>
#include <string_view>

#include "core/datetime.hpp"

namespace vandorelle::providers {

// Nothing when the text is not a date: unknown month, impossible day or
// time, missing year. Two-digit years follow RFC 5322 (00-49 → 2000s,
// 50-99 → 1900s); three-digit years add 1900. Obsolete zone names map to
// their offsets, unknown ones to zero. A leap second reads as second 59.
std::optional<core::DateTime> parse_mail_date(std::string_view text);

}  // namespace vandorelle::providers
