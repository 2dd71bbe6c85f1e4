/*
 * Builds the text of commands as plain strings, without touching the connection.
 */
#include "providers/imap/client/command.hpp"

#include <fmt/format.h>

namespace vandorelle::providers::imap::client {

std::string TagGenerator::next() { return fmt::format("A{}", ++count_); }

ImapResult<std::string> quoted(std::string_view text) {
  if (auto valid = ImapError::validate(text); !valid) return std::unexpected(valid.error());
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    // The text a"b\c becomes "a\"b\\c" on the wire.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Doubled braces are fmt's escape for literal ones, so 310 gives {310}.
std::string literal_announcement(std::uint64_t size) { return fmt::format("{{{}}}", size); }

std::string command_line(std::string_view tag, std::string_view text) {
  std::string line;
  // The 3 covers the space, CR and LF.
  line.reserve(tag.size() + text.size() + 3);
  line.append(tag).append(" ").append(text).append("\r\n");
  return line;
}

}  // namespace vandorelle::providers::imap::client
