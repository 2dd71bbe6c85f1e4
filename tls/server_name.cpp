/*
 * Sorts a host text into IP literal or DNS name and keeps it exactly as given, a trailing dot
 * included.
 */
#include "tls/server_name.hpp"

#include <arpa/inet.h>

#include <algorithm>

namespace vandorelle::tls {
namespace {

bool is_ip_literal(const std::string& host) {
  // Sixteen bytes hold an IPv6 address, the larger of the two results.
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

bool is_label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_dns_name(std::string_view name) {
  // The dot goes before the length test, so it does not count towards the 253; a second one leaves
  // an empty last label, which fails.
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  if (name.empty() || name.size() > 253) return false;
  while (true) {
    const auto dot = name.find('.');
    const auto label = name.substr(0, dot);
    if (label.empty() || label.size() > 63 || !std::all_of(label.begin(), label.end(), is_label_char)) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  return true;
}

}  // namespace

std::expected<ServerName, std::string> parse_server_name(std::string_view host) {
  std::string text(host);
  if (is_ip_literal(text)) return ServerName{ServerName::Kind::Ip, std::move(text)};
  if (is_dns_name(host)) return ServerName{ServerName::Kind::Dns, std::move(text)};
  return std::unexpected(std::string("invalid dns name"));
}

}  // namespace vandorelle::tls
