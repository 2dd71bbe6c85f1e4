#pragma once
// The release check: is there a newer release with an archive for this platform?

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "updater/release_source.hpp"
#include "updater/semver.hpp"

namespace vandorelle::updater {

// The platform this program is built for.
inline constexpr std::string_view kTarget = "x86_64-unknown-linux-gnu";

struct UpdateInfo {
  Version version;
  std::string tag;  // as published
  std::string notes_url;
  std::string asset_url;
  std::string checksum_url;
  friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

// The newer release for `target`; nothing when the newest release is not newer.
std::expected<std::optional<UpdateInfo>, UpdateError> check_for_target(const Version& current,
                                                                       const ReleaseSource& source,
                                                                       std::string_view target);

}  // namespace vandorelle::updater
