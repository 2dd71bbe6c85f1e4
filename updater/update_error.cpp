#include "updater/update_error.hpp"

#include <fmt/core.h>

namespace vandorelle::updater {
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string UpdateError::text() const {
  switch (kind) {
    case Kind::Network: return fmt::format("network request failed: {}", first);
    case Kind::BadTag: return fmt::format("release tag {} is not a semantic version", quoted(first));
    case Kind::NoAsset: return fmt::format("release {} has no asset for target {}", first, second);
    case Kind::ChecksumMismatch: return fmt::format("checksum mismatch: expected {}, computed {}", first, second);
    case Kind::BinaryMissing: return fmt::format("downloaded archive does not contain the {} binary", first);
    case Kind::NotUpdatable: return fmt::format("this installation cannot self-update: {}", first);
    case Kind::Io: break;
  }
  return first;
}

}  // namespace vandorelle::updater
