#pragma once
// UTF-8 checks for names that come from the file system, where any bytes may occur.

#include <string>
#include <string_view>

namespace vandorelle::mailer {

bool is_valid_utf8(std::string_view bytes);
// Bytes that are not valid UTF-8 become U+FFFD, one per maximal bad sequence.
std::string lossy_utf8(std::string_view bytes);
// The byte length of the valid UTF-8 sequence at the start of `bytes`, or 0.
std::size_t utf8_sequence_length(std::string_view bytes);

}  // namespace vandorelle::mailer
