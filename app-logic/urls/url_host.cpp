#include "app-logic/urls/urls.hpp"

#include <arpa/inet.h>
#include <glib.h>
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

// Schemes whose URLs always have an authority, read with backslashes as
// slashes and any number of them after the colon ("http:example.org",
// "ftp:\\\\host"). The others have one only when "//" follows the colon.
bool special(std::string_view scheme) { return scheme == "http" || scheme == "https" || scheme == "ftp"; }

// The host and port of an authority: leading slashes skipped, the authority
// ending at the first of "/?#" (and "\\" in a special URL), user information
// ending at its last "@".
std::string_view host_and_port(std::string_view rest, bool special_url) {
  const std::string_view slashes = special_url ? "/\\" : "/";
  rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(slashes)));
  rest = rest.substr(0, rest.find_first_of(special_url ? "/\\?#" : "/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return rest;
}

std::string_view without_port(std::string_view host_port) {
  if (host_port.starts_with('[')) return host_port.substr(0, host_port.find(']') + 1);
  return host_port.substr(0, host_port.rfind(':'));
}

// The host a browser reads from the written one: lower-case, percent-
// decoded; nothing when it is empty or not plain ASCII once decoded (IDNA
// mapping in the browser can turn full-width digits and dots into an
// address, so such hosts are refused).
std::optional<std::string> read_host(std::string_view written) {
  if (written.empty()) return std::nullopt;
  std::string out = written.starts_with('[') ? std::string(written) : core::text::percent_decoded(written);
  if (!plain_ascii(out)) return std::nullopt;
  return ascii_lower(out);
}

bool v4_local(std::uint32_t a) {
  const auto in = [a](std::uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
  return in(0x00000000, 8) ||   // unspecified, "this network"
         in(0x0A000000, 8) ||   // private
         in(0x64400000, 10) ||  // shared address space
         in(0x7F000000, 8) ||   // loopback
         in(0xA9FE0000, 16) ||  // link-local
         in(0xAC100000, 12) ||  // private
         in(0xC0A80000, 16) ||  // private
         in(0xC6120000, 15) ||  // benchmarking
         in(0xE0000000, 4) ||   // multicast
         in(0xF0000000, 4);     // reserved, broadcast
}

std::uint32_t v4_at(const std::uint8_t* b) {
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

bool v6_local(const in6_addr& a) {
  const std::uint8_t* b = a.s6_addr;
  const auto zero = [b](int from, int to) { return std::all_of(b + from, b + to, [](std::uint8_t x) { return x == 0; }); };
  // IPv4-mapped (::ffff:a.b.c.d), IPv4-compatible (::a.b.c.d, which also
  // covers :: and ::1) and NAT64 (64:ff9b::a.b.c.d) addresses reach the
  // IPv4 address they hold.
  const bool mapped = zero(0, 10) && ((b[10] == 0xFF && b[11] == 0xFF) || (b[10] == 0 && b[11] == 0));
  const bool nat64 = b[0] == 0 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B && zero(4, 12);
  if (mapped || nat64) return v4_local(v4_at(b + 12));
  return b[0] == 0 ||                                // reserved ::/8, local-use NAT64 64:ff9b:1::/48
         (b[0] == 1 && zero(1, 8)) ||                // discard-only 100::/64
         (b[0] & 0xFE) == 0xFC ||                    // unique local fc00::/7
         (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) ||  // link-local fe80::/10
         (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) ||  // site-local fec0::/10
         b[0] == 0xFF;                               // multicast ff00::/8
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

// Names every system maps to the machine itself.
bool local_name(std::string_view host) {
  static constexpr std::array<std::string_view, 4> kNames = {"localhost", "localhost.localdomain", "ip6-localhost",
                                                             "ip6-loopback"};
  return host.ends_with(".localhost") || std::find(kNames.begin(), kNames.end(), host) != kNames.end();
}

// The host of a URL as a URL parser reads it, as a part of `input`; nothing
// when its scheme names none.
std::optional<std::string_view> host_in(std::string_view input) {
  const auto scheme = url_scheme(input);
  if (!scheme) return std::nullopt;
  const std::string_view rest = input.substr(input.find(':') + 1);
  const bool special_url = special(*scheme);
  if (!special_url && !rest.starts_with("//")) return std::nullopt;
  return without_port(host_and_port(rest, special_url));
}

// Spaces, controls and bytes beyond ASCII as "%XX": a shown host holds
// nothing that draws like something else.
std::string escaped(std::string_view host) {
  return core::text::percent_encoded(host, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F;
  });
}

}  // namespace

bool plain_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string parser_input(std::string_view url) {
  while (!url.empty() && c0_or_space(url.front())) url.remove_prefix(1);
  while (!url.empty() && c0_or_space(url.back())) url.remove_suffix(1);
  std::string out;
  for (char c : url)
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  return out;
}

std::string_view authority_host(std::string_view after_scheme) {
  return without_port(host_and_port(after_scheme, true));
}

std::optional<std::string> url_host(std::string_view url) {
  const std::string input = parser_input(url);
  const auto host = host_in(input);
  return host ? std::optional<std::string>(*host) : std::nullopt;
}

bool lookalike_host(std::string_view url) {
  const auto written = url_host(url);
  return written && !plain_ascii(core::text::percent_decoded(*written));
}

std::string shown_host(std::string_view written) {
  const std::string host = written.starts_with('[') ? std::string(written) : core::text::percent_decoded(written);
  gchar* idna = plain_ascii(host) || host.find('\0') != std::string::npos ? nullptr : g_hostname_to_ascii(host.c_str());
  std::string out = idna != nullptr ? ascii_lower(idna) : escaped(ascii_lower(host));
  g_free(idna);
  while (out.ends_with('.')) out.pop_back();
  return out;
}

std::string shown_link(std::string_view url) {
  std::string input = parser_input(url);
  const auto host = host_in(input);
  if (!host || !lookalike_host(input)) return input;
  const std::size_t at = static_cast<std::size_t>(host->data() - input.data());
  const std::size_t size = host->size();
  return input.replace(at, size, shown_host(*host));
}

std::optional<std::string> web_url_host(std::string_view url) {
  const auto scheme = url_scheme(url);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const auto written = url_host(url);
  return written ? read_host(*written) : std::nullopt;
}

bool host_is_local(std::string_view host) {
  const std::string lower = ascii_lower(host);
  host = lower;
  if (host.starts_with('[')) {
    if (!host.ends_with(']')) return true;
    const std::string inner(host.substr(1, host.size() - 2));
    in6_addr address{};
    return ::inet_pton(AF_INET6, inner.c_str(), &address) != 1 || v6_local(address);
  }
  // A browser allows one empty last label, a resolver any number of them.
  while (host.ends_with('.')) host.remove_suffix(1);
  if (local_name(host)) return true;
  if (!ends_in_number(host)) return false;
  const std::string text(host);
  in_addr address{};
  return ::inet_aton(text.c_str(), &address) == 0 || v4_local(ntohl(address.s_addr));
}

bool host_allowed(std::string_view url) {
  const auto written = url_host(url);
  if (!written) return true;
  const auto host = read_host(*written);
  return host && !host_is_local(*host);
}

bool public_web_url(std::string_view url) {
  const auto host = web_url_host(url);
  return host && !host_is_local(*host);
}

}  // namespace vandorelle::app_logic::urls
