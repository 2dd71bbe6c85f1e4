/*
 * Turns an error into its display text by choosing a sentence by kind and filling in the stored
 * strings.
 */
#include "updater/update_error.hpp"

#include "core/text.hpp"

#include <fmt/core.h>

namespace vandorelle::updater {

std::string UpdateError::text() const {
  switch (kind) {
    case Kind::Network: return fmt::format("network request failed: {}", first);
    // Quoted and escaped, so control characters in a tag do not reach the output raw.
    case Kind::BadTag: return fmt::format("release tag {} is not a semantic version", core::text::debug_quoted(first));
    case Kind::NoAsset: return fmt::format("release {} has no asset for target {}", first, second);
    case Kind::ChecksumMismatch: return fmt::format("checksum mismatch: expected {}, computed {}", first, second);
    case Kind::BinaryMissing: return fmt::format("downloaded archive does not contain the {} binary", first);
    case Kind::NotUpdatable: return fmt::format("this installation cannot self-update: {}", first);
    case Kind::Io: break;
  }
  // Io lands here: its message is already the whole text.
  return first;
}

}  // namespace vandorelle::updater
