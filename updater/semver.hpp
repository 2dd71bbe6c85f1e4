#pragma once
// Semantic Versioning 2.0.0 versions: parsing, text form and ordering.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandorelle::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers
  std::vector<std::string> build;  // build-metadata identifiers

  // major.minor.patch[-pre][+build]; no leading zeros in numbers, no white space.
  static std::optional<Version> parse(std::string_view text);
  std::string to_string() const;

  // Numbers, then pre-release (a release is above its pre-releases), then
  // build metadata (none below some, then identifier by identifier).
  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }
};

}  // namespace vandorelle::updater
