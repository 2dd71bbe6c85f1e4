/*
 * Finds a mail domain's server settings by asking several sources in turn. The address is reduced
 * to its domain, each URL pattern is filled in and fetched, and the first document that yields
 * complete settings wins; DNS SRV records are asked only after all patterns fail. A source that
 * fails merely gives way to the next, so callers see just a bad-domain error or not_found.
 */
#include "providers/autoconfig/discover.hpp"

#include "http/client.hpp"
#include "http/text.hpp"
#include "providers/autoconfig/document.hpp"
#include "providers/autoconfig/domain.hpp"
#include "providers/autoconfig/srv.hpp"

namespace vandorelle::providers::autoconfig {
namespace {

// Real documents are a few kilobytes; anything near this is not one.
constexpr std::uint64_t kMaxDocumentBytes = 1024 * 1024;
constexpr long kMaxRedirects = 10;

std::string fill(std::string_view pattern, std::string_view domain) {
  std::string url(pattern);
  if (const auto at = url.find("{}"); at != std::string::npos) url.replace(at, 2, domain);
  return url;
}

std::optional<ServerSettings> from_source(const std::string& url, std::chrono::milliseconds timeout) {
  auto response = http::fetch({.url = url,
                               .timeout = timeout,
                               .max_redirects = kMaxRedirects,
                               .max_body_bytes = kMaxDocumentBytes});
  if (!response || response->status >= 400) return std::nullopt;
  // read_document tells the parser that its input is UTF-8, hence the conversion first.
  return read_document(http::lossy_utf8(response->body));
}

std::optional<ServerSettings> from_srv(const std::string& domain, const std::optional<std::string>& servers) {
  auto resolver = Resolver::create(servers);
  if (!resolver) return std::nullopt;
  // The final dot marks the name as complete, so that no local search domain is appended.
  auto imap = srv_lookup(*resolver, "_imaps._tcp." + domain + ".");
  if (!imap) return std::nullopt;
  auto submission = srv_lookup(*resolver, "_submission._tcp." + domain + ".");
  if (!submission) return std::nullopt;
  // Reached only when both lookups succeed, so half a result is not returned. Port 465 speaks TLS
  // from the first byte; others, such as 587, start in plain text and upgrade.
  return ServerSettings{
      .imap_host = std::move(imap->host),
      .smtp_host = std::move(submission->host),
      .imap_port = imap->port,
      .smtp_port = submission->port,
      .imap_security = ConnectionSecurity::Tls,
      .smtp_security = submission->port == 465 ? ConnectionSecurity::Tls : ConnectionSecurity::StartTls,
  };
}

}  // namespace

Sources default_sources() {
  return Sources{
      .url_patterns = {"https://autoconfig.thunderbird.net/v1.1/{}",
                       "https://autoconfig.{}/mail/config-v1.1.xml",
                       "https://{}/.well-known/autoconfig/mail/config-v1.1.xml"},
      .resolver = std::nullopt,
  };
}

std::expected<ServerSettings, DiscoveryError> discover(std::string_view address) {
  return discover(address, default_sources());
}

std::expected<ServerSettings, DiscoveryError> discover(std::string_view address, const Sources& sources) {
  auto domain = domain_of(address);
  if (!domain) return std::unexpected(domain.error());
  for (const auto& pattern : sources.url_patterns) {
    // The timeout is handed to each fetch anew, so slow sources add up: three at the default 8
    // seconds can take about 24 before SRV is tried.
    if (auto settings = from_source(fill(pattern, domain->ascii), sources.timeout)) return *settings;
  }
  if (auto settings = from_srv(domain->ascii, sources.resolver)) return *settings;
  return std::unexpected(DiscoveryError::not_found(std::move(domain->display)));
}

}  // namespace vandorelle::providers::autoconfig
