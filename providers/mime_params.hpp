#pragma once
// Parameters of structured MIME header values (Content-Type,
// Content-Disposition), read by this module rather than the MIME parser
// because the parser hands values over as C strings: an encoded NUL would
// cut them, and text in an unknown charset would come back unconverted.

#include <optional>
#include <string>
#include <string_view>

namespace vandorelle::providers::mime {

// The parameter `name` (ASCII case-insensitive) of an unfolded header value,
// decoded to valid UTF-8: RFC 2231 charset and continuations when present,
// else the plain value with its RFC 2047 words decoded. Nothing when absent.
std::optional<std::string> parameter(std::string_view value, std::string_view name);

}  // namespace vandorelle::providers::mime
