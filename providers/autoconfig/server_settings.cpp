/*
 * Words a DiscoveryError for the user; NotFound leaves the switch for the final return, which also
 * serves any value outside the enum.
 */
#include "providers/autoconfig/server_settings.hpp"

#include <fmt/core.h>

namespace vandorelle::providers::autoconfig {

std::string DiscoveryError::text() const {
  switch (kind) {
    case Kind::InvalidAddress:
      return fmt::format("'{}' is not a valid email address", value);
    case Kind::NotFound:
      break;
  }
  return fmt::format("no autoconfig found for '{}'", value);
}

}  // namespace vandorelle::providers::autoconfig
