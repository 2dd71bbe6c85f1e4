/*
 * Builds the client's errors and turns them into text. Server text quoted in an error goes through
 * cut_at, which limits it to kQuotedBytesMax source bytes; a note of the full size is added only
 * when something was cut. The factories fill kind and detail, and description later joins them
 * into one message.
 */
#include "providers/imap/client/imap_error.hpp"

#include <fmt/format.h>

namespace vandorelle::providers::imap::client {
namespace {
// Error texts quote at most this much of a reply: a hostile line can be huge.
constexpr std::size_t kQuotedBytesMax = 300;

// Where a cut at `max` bytes lands, moved back so no UTF-8 character is split.
std::size_t cut_at(std::string_view bytes, std::size_t max) {
  if (bytes.size() <= max) return bytes.size();
  std::size_t cut = max;
  // bytes[cut] is the first byte left out; while it is a continuation byte, the cut moves back.
  // With a three-byte character at 299 to 301 the cut goes from 300 to 299, so the character is
  // dropped whole. Three steps suffice for UTF-8 and bound the walk on other bytes.
  for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80; ++i) --cut;
  return cut;
}

}  // namespace

std::string quoted_capped(std::string_view bytes) {
  // Cutting comes before quoting, so both counts are of source bytes, not of the escaped text.
  const std::size_t cut = cut_at(bytes, kQuotedBytesMax);
  std::string shown = debug_quoted(bytes.substr(0, cut));
  if (cut < bytes.size()) shown += fmt::format(" (first {} of {} bytes)", cut, bytes.size());
  return shown;
}

std::string capped(std::string_view text) {
  const std::size_t cut = cut_at(text, kQuotedBytesMax);
  if (cut == text.size()) return std::string(text);
  return fmt::format("{} (first {} of {} bytes)", text.substr(0, cut), cut, text.size());
}

std::string limit_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return fmt::format("{}s", limit.count() / 1000);
  return fmt::format("{}ms", limit.count());
}

ImapError ImapError::idle_timeout(std::chrono::milliseconds limit) { return {Kind::TimedOut, limit_text(limit)}; }

ImapError ImapError::unparsable(std::string_view complaint, std::string_view bytes) {
  return io(fmt::format("{} during parsing of {}", complaint, quoted_capped(bytes)));
}

std::expected<void, ImapError> ImapError::validate(std::string_view text) {
  for (const char c : {'\n', '\r'}) {
    if (text.find(c) != std::string_view::npos) {
      return std::unexpected(ImapError{Kind::Validate, fmt::format("invalid character in input: '{}'", c)});
    }
  }
  return {};
}

// ConnectionLost and AppendRefused ignore detail, while Io and OtherStatus share the prefix "io:
// ".
std::string ImapError::description() const {
  switch (kind) {
    case Kind::No: return "no response: " + detail;
    case Kind::Bad: return "bad response: " + detail;
    case Kind::OtherStatus: return "io: " + detail;
    case Kind::ConnectionLost: return "connection lost";
    case Kind::Io: return "io: " + detail;
    case Kind::Parse: return "parse: " + detail;
    case Kind::Validate: return "validate: " + detail;
    case Kind::AppendRefused: return "could not append mail to mailbox";
    case Kind::TimedOut: return "waiting for the server timed out after " + detail;
  }
  return detail;
}

}  // namespace vandorelle::providers::imap::client
