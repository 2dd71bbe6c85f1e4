#include "app-logic/urls/urls.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/text.hpp"

namespace vandorelle::app_logic::urls {
namespace {

using core::text::ascii_lower;
using core::text::c0_or_space;
using core::text::hex_digit;

// What a URL parser reads: C0 controls and spaces trimmed at both ends, tabs
// and line breaks removed everywhere.
std::string parser_input(std::string_view url) {
  while (!url.empty() && c0_or_space(url.front())) url.remove_prefix(1);
  while (!url.empty() && c0_or_space(url.back())) url.remove_suffix(1);
  std::string out;
  for (char c : url)
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  return out;
}

// The host and port of a special URL's authority: slashes and backslashes
// after the scheme are skipped whatever their number, the authority ends at
// the first of "/\?#", and user information ends at its last "@".
std::string_view host_and_port(std::string_view rest) {
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  rest = rest.substr(0, rest.find_first_of("/\\?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return rest;
}

std::string_view without_port(std::string_view host_port) {
  if (host_port.starts_with('[')) return host_port.substr(0, host_port.find(']') + 1);
  return host_port.substr(0, host_port.rfind(':'));
}

std::optional<std::string> decoded_ascii_host(std::string_view text) {
  std::string out = core::text::percent_decoded(text);
  // A non-ASCII host goes through IDNA mapping in the browser, which can
  // turn full-width digits and dots into an address; such hosts are refused.
  if (std::any_of(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return std::nullopt;
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool v4_local(std::uint32_t a) {
  const auto in = [a](std::uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
  return in(0x00000000, 8) ||   // unspecified, "this network"
         in(0x7F000000, 8) ||   // loopback
         in(0x0A000000, 8) ||   // private
         in(0xAC100000, 12) ||  // private
         in(0xC0A80000, 16) ||  // private
         in(0xA9FE0000, 16);    // link-local
}

bool v6_local(const in6_addr& a) {
  const std::uint8_t* b = a.s6_addr;
  const bool zero_prefix = std::all_of(b, b + 10, [](std::uint8_t x) { return x == 0; });
  // IPv4-mapped (::ffff:a.b.c.d) and IPv4-compatible (::a.b.c.d, which also
  // covers :: and ::1) addresses reach the IPv4 address they hold.
  if (zero_prefix && ((b[10] == 0xFF && b[11] == 0xFF) || (b[10] == 0 && b[11] == 0)))
    return v4_local(std::uint32_t{b[12]} << 24 | std::uint32_t{b[13]} << 16 | std::uint32_t{b[14]} << 8 | b[15]);
  return (b[0] & 0xFE) == 0xFC ||                   // unique local fc00::/7
         (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) ||  // link-local fe80::/10
         (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0);    // site-local fec0::/10
}

// A host whose last label is a number is an IPv4 address to a browser, in
// the legacy forms inet_aton reads (decimal, 0x hex, 0 octal, 1 to 4 parts).
bool ends_in_number(std::string_view host) {
  const auto dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return true;
  return last.starts_with("0x") && std::all_of(last.begin() + 2, last.end(), [](char c) { return hex_digit(c); });
}

}  // namespace

std::string_view authority_host(std::string_view after_scheme) { return without_port(host_and_port(after_scheme)); }

std::optional<std::string> web_url_host(std::string_view url) {
  const std::string input = parser_input(url);
  const auto scheme = url_scheme(input);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const std::string_view rest = std::string_view(input).substr(input.find(':') + 1);
  const std::string_view host = authority_host(rest);
  if (host.empty()) return std::nullopt;
  if (host.starts_with('[')) {
    std::string lower(host);
    for (char& c : lower) c = ascii_lower(c);
    return lower;
  }
  return decoded_ascii_host(host);
}

bool host_is_local(std::string_view host) {
  if (host.starts_with('[')) {
    if (!host.ends_with(']')) return true;
    const std::string inner(host.substr(1, host.size() - 2));
    in6_addr address{};
    return ::inet_pton(AF_INET6, inner.c_str(), &address) != 1 || v6_local(address);
  }
  if (host.ends_with('.')) host.remove_suffix(1);  // one empty last label is allowed
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  if (!ends_in_number(host)) return false;
  const std::string text(host);
  in_addr address{};
  return ::inet_aton(text.c_str(), &address) == 0 || v4_local(ntohl(address.s_addr));
}

bool public_web_url(std::string_view url) {
  const auto host = web_url_host(url);
  return host && !host_is_local(*host);
}

}  // namespace vandorelle::app_logic::urls
