#pragma once
// A place that publishes releases.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "updater/update_error.hpp"

namespace vandorelle::updater {

struct ReleaseAsset {
  std::string name;
  std::string url;
  friend bool operator==(const ReleaseAsset&, const ReleaseAsset&) = default;
};

struct LatestRelease {
  std::string tag;  // as published
  std::string notes_url;
  std::vector<ReleaseAsset> assets;  // in manifest order
  friend bool operator==(const LatestRelease&, const LatestRelease&) = default;
};

class ReleaseSource {
 public:
  virtual ~ReleaseSource() = default;
  virtual std::expected<LatestRelease, UpdateError> latest() const = 0;
  // On success the file holds the downloaded bytes.
  virtual std::expected<void, UpdateError> download(const std::string& url,
                                                    const std::filesystem::path& destination) const = 0;
  virtual std::expected<std::string, UpdateError> fetch_text(const std::string& url) const = 0;
};

}  // namespace vandorelle::updater
