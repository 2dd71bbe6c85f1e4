#include "providers/imap/client/imap_error.hpp"

#include <fmt/format.h>

namespace vandorelle::providers::imap::client {
namespace {
// Error texts quote at most this much of a reply: a hostile line can be huge.
constexpr std::size_t kQuotedBytesMax = 300;
}  // namespace

ImapError ImapError::unparsable(std::string_view complaint, std::string_view bytes) {
  std::string shown = debug_quoted(bytes.substr(0, kQuotedBytesMax));
  if (bytes.size() > kQuotedBytesMax) shown += fmt::format(" (first {} of {} bytes)", kQuotedBytesMax, bytes.size());
  return io(fmt::format("{} during parsing of {}", complaint, shown));
}

std::expected<void, ImapError> ImapError::validate(std::string_view text) {
  for (const char c : {'\n', '\r'}) {
    if (text.find(c) != std::string_view::npos) {
      return std::unexpected(ImapError{Kind::Validate, fmt::format("invalid character in input: '{}'", c)});
    }
  }
  return {};
}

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
  }
  return detail;
}

}  // namespace vandorelle::providers::imap::client
