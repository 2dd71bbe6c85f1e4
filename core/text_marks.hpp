#pragma once
// The characters that must not reach a one-line text that comes from outside
// and is shown as a name: a sender's display name, a subject, a file name, a
// mail field handed to the desktop. Controls break the line; bidirectional
// marks, embeddings, overrides and isolates turn the text around so that it
// reads as something else ("invoice\u202Efdp.exe" draws as "invoiceexe.pdf").

#include <cstddef>
#include <string>
#include <string_view>

namespace vandorelle::core::text {

// C0 controls (NUL, tab and line breaks included), DEL, C1 controls, the
// bidirectional formatting characters (U+061C, U+200E, U+200F,
// U+202A–U+202E, U+2066–U+2069), the line and paragraph separators U+2028
// and U+2029, and the byte-order mark U+FEFF.
bool unsafe_mark(char32_t code_point);

// `text` without its unsafe marks and without the bytes that are not
// strict UTF-8 (overlong forms, surrogates, truncated sequences).
std::string without_unsafe_marks(std::string_view text);

// The byte offset of the first unsafe mark or invalid byte in `text`, or
// its size when there is none.
std::size_t first_unsafe_mark(std::string_view text);

}  // namespace vandorelle::core::text
