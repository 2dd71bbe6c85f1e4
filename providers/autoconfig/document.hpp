#pragma once
// Reading one mail autoconfiguration document (config-v1.1.xml).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "providers/autoconfig/server_settings.hpp"

namespace vandorelle::providers::autoconfig {

// One incomingServer/outgoingServer element being read.
struct XmlServer {
  std::optional<std::string> hostname;
  std::optional<std::uint16_t> port;
  std::optional<std::string> socket_type;
};

// "STARTTLS" → StartTls, "PLAIN" → None (trimmed, any case); anything else → Tls.
ConnectionSecurity security_from_socket_type(std::string_view socket_type);

// The settings of the first IMAP and the first SMTP server element, when both
// have a host name and a port; nothing for any other or unreadable document.
// The document is read without network access, DTD loading or entity expansion.
std::optional<ServerSettings> read_document(std::string_view xml);

}  // namespace vandorelle::providers::autoconfig
