#pragma once
// The release manifest: a JSON object with "schema_version", "tag",
// "notes_url" and "assets" (each with "name" and "url"), or the same values
// as arrays in that order. All keys are required; a known key given twice is
// refused.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "updater/release_source.hpp"

namespace vandorelle::updater {

struct Manifest {
  std::uint32_t schema_version = 0;
  LatestRelease release;
};

// The reader's description of what is wrong (with line and column for syntax errors).
std::expected<Manifest, std::string> parse_manifest(std::string_view text);

}  // namespace vandorelle::updater
