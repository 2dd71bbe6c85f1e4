#pragma once
// The name a TLS client presents and verifies: a DNS name (sent for SNI and
// matched against the certificate's DNS names) or an IP address literal
// (matched against its IP addresses, never sent for SNI).

#include <expected>
#include <string>
#include <string_view>

namespace vandorelle::tls {

struct ServerName {
  enum class Kind { Dns, Ip };
  Kind kind = Kind::Dns;
  std::string text;
};

// Fails with "invalid dns name" when `host` is neither an IPv4/IPv6 literal
// nor a DNS name of 1..253 characters made of dot-separated labels of 1..63
// letters, digits, hyphens or underscores (one trailing dot allowed).
std::expected<ServerName, std::string> parse_server_name(std::string_view host);

}  // namespace vandorelle::tls
