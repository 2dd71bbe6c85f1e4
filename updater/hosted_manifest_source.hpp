#pragma once
// The release source the program uses: a JSON manifest hosted over HTTPS.

#include <string>

#include "http/client.hpp"
#include "updater/release_source.hpp"

namespace vandorelle::updater {

// Our release host's manifest.
std::string default_manifest_url();

// GET of `url` as text (at most 10 MiB; invalid UTF-8 replaced); an error
// status, a transport failure or an oversized body is UpdateError::Network.
std::expected<std::string, UpdateError> http_fetch_text(const http::Request& agent, const std::string& url);

class HostedManifestSource final : public ReleaseSource {
 public:
  explicit HostedManifestSource(std::string manifest_url);

  std::expected<LatestRelease, UpdateError> latest() const override;
  std::expected<void, UpdateError> download(const std::string& url,
                                            const std::filesystem::path& destination) const override;
  std::expected<std::string, UpdateError> fetch_text(const std::string& url) const override;

  const std::string& manifest_url() const { return manifest_url_; }

 private:
  std::string manifest_url_;
  // Settings shared by every request: HTTPS only, up to 5 redirects, a 30 s
  // connection time-out and no read time-out.
  http::Request agent_;
};

}  // namespace vandorelle::updater
