/*
 * Decides whether the newest release is an update for the given target. The tag is parsed and
 * compared first, and assets are looked at only for a newer version, so an old release without a
 * matching archive is no error.
 */
#include "updater/check.hpp"

#include <algorithm>

#include "logging/log.hpp"

namespace vandorelle::updater {
namespace {

// Returns the first match in list order, as a pointer into the caller's vector. Matching the end
// of the name keeps out companions such as a .tar.xz.sha256 file.
const ReleaseAsset* find_archive(const std::vector<ReleaseAsset>& assets, std::string_view target) {
  const std::string_view extension = target.find("windows") != std::string_view::npos ? ".zip" : ".tar.xz";
  const auto it = std::find_if(assets.begin(), assets.end(), [&](const ReleaseAsset& asset) {
    return asset.name.find(target) != std::string::npos && asset.name.ends_with(extension);
  });
  return it == assets.end() ? nullptr : &*it;
}

// Prefers a checksum listed as an asset of its own; otherwise the address is derived by appending
// .sha256 to the archive's URL.
std::string checksum_url(const std::vector<ReleaseAsset>& assets, const ReleaseAsset& archive) {
  const std::string name = archive.name + ".sha256";
  const auto it = std::find_if(assets.begin(), assets.end(), [&](const ReleaseAsset& a) { return a.name == name; });
  return it != assets.end() ? it->url : archive.url + ".sha256";
}

}  // namespace

std::expected<std::optional<UpdateInfo>, UpdateError> check_for_target(const Version& current,
                                                                       const ReleaseSource& source,
                                                                       std::string_view target) {
  auto release = source.latest();
  if (!release) return std::unexpected(release.error());
  std::string_view tag = release->tag;
  // Only the parsed view loses the prefix: v1.4.0 is compared as 1.4.0, while results and errors
  // keep the tag as published.
  if (tag.starts_with('v')) tag.remove_prefix(1);
  auto version = Version::parse(tag);
  if (!version) return std::unexpected(UpdateError::bad_tag(release->tag));
  if (!(*version > current)) {
    logging::debug("vandorelle_updater", "no update: latest release is not newer",
                   {{"version", version->to_string()}, {"current", current.to_string()}});
    return std::nullopt;
  }
  const ReleaseAsset* archive = find_archive(release->assets, target);
  if (!archive) return std::unexpected(UpdateError::no_asset(release->tag, std::string(target)));
  return UpdateInfo{std::move(*version), release->tag, release->notes_url, archive->url,
                    checksum_url(release->assets, *archive)};
}

}  // namespace vandorelle::updater
