#pragma once
// The domain of an e-mail address, checked as a DNS name before it is put into
// any URL or DNS query.

#include <expected>
#include <string>
#include <string_view>

#include "providers/autoconfig/server_settings.hpp"

namespace vandorelle::providers::autoconfig {

struct Domain {
  // Trimmed and lower-cased, as the user typed it (named in NotFound).
  std::string display;
  // The ASCII (IDNA) form, letters, digits, hyphens and dots only: safe in a
  // URL's host and in a DNS query.
  std::string ascii;
};

// The text after the last "@"; InvalidAddress (with the input unchanged) when
// there is none, it starts the address, it holds no ".", or it is no DNS name.
std::expected<Domain, DiscoveryError> domain_of(std::string_view address);

}  // namespace vandorelle::providers::autoconfig
