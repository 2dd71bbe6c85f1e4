#pragma once
// What server-settings discovery finds for an e-mail address, and how it fails.

#include <cstdint>
#include <string>

#include "core/model.hpp"

namespace vandorelle::providers::autoconfig {

using core::model::ConnectionSecurity;

struct ServerSettings {
  std::string imap_host;
  std::string smtp_host;
  std::uint16_t imap_port = 0;
  std::uint16_t smtp_port = 0;
  ConnectionSecurity imap_security = ConnectionSecurity::Tls;
  ConnectionSecurity smtp_security = ConnectionSecurity::StartTls;
  friend bool operator==(const ServerSettings&, const ServerSettings&) = default;
};

struct DiscoveryError {
  enum class Kind : std::uint8_t { InvalidAddress, NotFound };
  Kind kind = Kind::NotFound;
  // InvalidAddress: the input unchanged; NotFound: the domain looked up.
  std::string value;

  static DiscoveryError invalid_address(std::string input) { return {Kind::InvalidAddress, std::move(input)}; }
  static DiscoveryError not_found(std::string domain) { return {Kind::NotFound, std::move(domain)}; }

  // The text shown to the user.
  std::string text() const;
  friend bool operator==(const DiscoveryError&, const DiscoveryError&) = default;
};

}  // namespace vandorelle::providers::autoconfig
