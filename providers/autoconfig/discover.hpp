#pragma once
// Server-settings discovery: finds the IMAP and SMTP settings for an e-mail
// address from the mail autoconfiguration sources, falling back to DNS SRV.
// Blocks for as long as the network takes; keeps no state.

#include <array>
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "providers/autoconfig/server_settings.hpp"

namespace vandorelle::providers::autoconfig {

// Where discovery looks. Not a user setting: the program always uses
// default_sources(); tests point it at local servers.
struct Sources {
  // Tried in order; "{}" stands for the domain (already checked as a DNS name).
  std::array<std::string, 3> url_patterns;
  // "host:port" of the DNS server to ask; none: the system's configuration.
  std::optional<std::string> resolver;
  std::chrono::milliseconds timeout{std::chrono::seconds(8)};
};

// The public ISP database, the domain's autoconfig host, the domain's
// well-known path; the system's resolver.
Sources default_sources();

std::expected<ServerSettings, DiscoveryError> discover(std::string_view address);
std::expected<ServerSettings, DiscoveryError> discover(std::string_view address, const Sources& sources);

}  // namespace vandorelle::providers::autoconfig
