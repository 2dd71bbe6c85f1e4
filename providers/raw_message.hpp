#pragma once
// Byte-level views of a raw message that the MIME parser does not give:
// where a header block without its blank line really ends, and the exact
// bytes of an attached message.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vandorelle::providers::raw_message {

// When the top header block runs into a line that is neither a header
// field nor a continuation, without the blank line between: a copy with
// that blank line put in, so that such a line and the rest stay the body.
// Nothing when the block is well formed or starts with no header at all.
std::optional<std::vector<std::uint8_t>> with_header_end(std::span<const std::uint8_t> raw);

// The bytes of an attached message that starts at `start`: up to the line
// break before the next delimiter of the enclosing multipart's boundary, or
// to the end when there is no enclosing multipart or delimiter. Empty when
// `start` lies outside `raw`.
std::span<const std::uint8_t> attached_message(std::span<const std::uint8_t> raw, std::size_t start,
                                               std::optional<std::string_view> boundary);

}  // namespace vandorelle::providers::raw_message
