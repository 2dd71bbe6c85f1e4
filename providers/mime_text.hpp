#pragma once
// Decoding of the texts a message carries in its headers and parts:
// transfer encodings, character sets and RFC 2047 encoded words. Every
// function returns valid UTF-8 (or bytes, for base64), whatever the input.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vandorelle::providers::mime {

// Base64 as mail carries it: bytes outside the alphabet (line breaks,
// padding) are skipped, and a final quantum without its padding still
// gives its bytes.
std::vector<std::uint8_t> decode_base64(std::string_view encoded);

// Bytes in `charset` → UTF-8. An empty or unknown charset is read as UTF-8.
// Bytes that cannot be converted become U+FFFD; NUL bytes are kept.
std::string to_utf8(std::string_view bytes, std::string_view charset);

// Each run of control characters (C0 with NUL, CR, LF and TAB, DEL, C1)
// becomes one space: a line of text stays one line.
std::string fold_controls(std::string_view text);

// Unfolded unstructured header text with its encoded words decoded. The
// bytes of adjacent words of one charset are joined before conversion, so a
// character split across two words survives.
std::string decode_header_text(std::string_view value);

}  // namespace vandorelle::providers::mime
