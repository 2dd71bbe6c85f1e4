#pragma once
// The self-updater's error: one case per failure, each with one display text.

#include <cstdint>
#include <string>
#include <string_view>

namespace vandorelle::updater {

struct UpdateError {
  enum class Kind : std::uint8_t { Network, BadTag, NoAsset, ChecksumMismatch, BinaryMissing, NotUpdatable, Io };
  Kind kind = Kind::Io;
  // Network, NotUpdatable, Io: the message; BadTag: the tag; NoAsset: tag and
  // target; ChecksumMismatch: expected and computed; BinaryMissing: the name.
  std::string first;
  std::string second;

  static UpdateError network(std::string message) { return {Kind::Network, std::move(message), {}}; }
  static UpdateError bad_tag(std::string tag) { return {Kind::BadTag, std::move(tag), {}}; }
  static UpdateError no_asset(std::string tag, std::string target) {
    return {Kind::NoAsset, std::move(tag), std::move(target)};
  }
  static UpdateError checksum_mismatch(std::string expected, std::string computed) {
    return {Kind::ChecksumMismatch, std::move(expected), std::move(computed)};
  }
  static UpdateError binary_missing(std::string name) { return {Kind::BinaryMissing, std::move(name), {}}; }
  static UpdateError not_updatable(std::string reason) { return {Kind::NotUpdatable, std::move(reason), {}}; }
  static UpdateError io(std::string message) { return {Kind::Io, std::move(message), {}}; }

  std::string text() const;
  friend bool operator==(const UpdateError&, const UpdateError&) = default;
};



}  // namespace vandorelle::updater
