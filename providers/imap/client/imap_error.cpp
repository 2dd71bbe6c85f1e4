#include "providers/imap/client/imap_error.hpp"

#include <fmt/format.h>

namespace vandorelle::providers::imap::client {
namespace {
// Error texts quote at most this much of a reply: a hostile line can be huge.
constexpr std::size_t kQuotedBytesMax = 300;
}  // namespace

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", u);
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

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
