/*
 * Fetches the release manifest, archives and checksum texts over HTTP for the updater. Each
 * request starts as a copy of the shared agent settings and gets its own URL and body limit.
 * latest() goes through fetch_text() and then the manifest parser, while download() sends the body
 * to a file. Transport failures, error statuses and bad manifests all come back as UpdateError.
 */
#include "updater/hosted_manifest_source.hpp"

#include <fmt/core.h>

#include "http/text.hpp"
#include "updater/manifest.hpp"

namespace vandorelle::updater {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kMaxTextBytes = 10 * 1024 * 1024;
// Far above any release archive; stops a hostile or broken host from filling the disk.
constexpr std::uint64_t kMaxArchiveBytes = 512ull * 1024 * 1024;
// The highest manifest schema accepted: 1 or lower is read, 2 is refused with a message naming
// both numbers.
constexpr std::uint32_t kSupportedSchema = 1;

// Works on a copy, so the agent stays unchanged and can serve further requests.
http::Request request(const http::Request& agent, const std::string& url, std::uint64_t limit) {
  http::Request r = agent;
  r.url = url;
  r.max_body_bytes = limit;
  return r;
}

// Keeps local input/output failures apart from the rest; every other kind is reported as a network
// error.
UpdateError from_http(const http::Error& error) {
  return error.kind == http::ErrorKind::Io ? UpdateError::io(error.message) : UpdateError::network(error.message);
}

UpdateError status_error(const std::string& url, long status) {
  return UpdateError::network(fmt::format("{}: status code {}", url, status));
}

}  // namespace

std::string default_manifest_url() { return "https://vandorelle.dev/downloads/latest.json"; }

std::expected<std::string, UpdateError> http_fetch_text(const http::Request& agent, const std::string& url) {
  auto response = http::fetch(request(agent, url, kMaxTextBytes));
  if (!response) return std::unexpected(from_http(response.error()));
  // A completed exchange is not yet a success: a 404 arrives as a response, and its body must not
  // be taken for the wanted text.
  if (response->status >= 400) return std::unexpected(status_error(url, response->status));
  return http::lossy_utf8(response->body);
}

HostedManifestSource::HostedManifestSource(std::string manifest_url)
    : manifest_url_(std::move(manifest_url)),
      agent_{.user_agent = "vandorelle-updater", .connect_timeout = 30s, .max_redirects = 5} {}

std::expected<LatestRelease, UpdateError> HostedManifestSource::latest() const {
  auto text = fetch_text(manifest_url_);
  if (!text) return std::unexpected(text.error());
  auto manifest = parse_manifest(*text);
  if (!manifest) return std::unexpected(UpdateError::network("malformed release manifest: " + manifest.error()));
  // Checked only after parsing succeeded, so a newer manifest that this parser cannot read is
  // reported as malformed instead.
  if (manifest->schema_version > kSupportedSchema) {
    return std::unexpected(UpdateError::network(
        fmt::format("manifest schema {} is newer than supported {}", manifest->schema_version, kSupportedSchema)));
  }
  return std::move(manifest->release);
}

std::expected<void, UpdateError> HostedManifestSource::download(const std::string& url,
                                                                const std::filesystem::path& destination) const {
  auto response = http::fetch_to_file(request(agent_, url, kMaxArchiveBytes), destination);
  // The status is looked at only after fetch_to_file() has returned, so after any error the caller
  // must not use what may be at the destination.
  if (!response) return std::unexpected(from_http(response.error()));
  if (response->status >= 400) return std::unexpected(status_error(url, response->status));
  return {};
}

std::expected<std::string, UpdateError> HostedManifestSource::fetch_text(const std::string& url) const {
  return http_fetch_text(agent_, url);
}

}  // namespace vandorelle::updater
