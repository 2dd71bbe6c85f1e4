/*
 * Turns the text after an address's last "@" into two forms, a trimmed lower-case one to show and
 * an ASCII one for lookups. domain_of takes the steps in order, each on the result of the one
 * before: UTF-8 check and lower-casing, IDNA conversion, then the DNS label rules. Failure at any
 * step gives the same InvalidAddress error holding the whole input.
 */
#include "providers/autoconfig/domain.hpp"

#include <glib.h>
#include <idn2.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/text.hpp"

namespace vandorelle::providers::autoconfig {
namespace {

std::optional<std::string> unicode_lower(std::string_view text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::nullopt;
  // g_utf8_strdown needs valid UTF-8, hence the check before it; its result is GLib's memory and
  // goes back through g_free.
  std::unique_ptr<gchar, decltype(&g_free)> lower(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())),
                                                   &g_free);
  return std::string(lower.get());
}

std::optional<std::string> to_ascii(const std::string& domain) {
  // An ASCII name skips libidn2 and comes back unchecked, so is_dns_name has to refuse names such
  // as "ex_ample.com".
  if (std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return domain;
  }
  char* out = nullptr;
  if (idn2_to_ascii_8z(domain.c_str(), &out, IDN2_NONTRANSITIONAL) != IDN2_OK) return std::nullopt;
  std::string ascii(out);
  idn2_free(out);
  return ascii;
}

bool is_label(std::string_view label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  return std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

bool is_dns_name(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  for (size_t start = 0;;) {
    const size_t dot = name.find('.', start);
    // After the last dot, `dot - start` is a huge length that substr cuts to the end, so the final
    // label is checked before the loop returns. "example.com." ends in an empty label and fails.
    if (!is_label(name.substr(start, dot - start))) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::expected<Domain, DiscoveryError> domain_of(std::string_view address) {
  auto invalid = [&] { return std::unexpected(DiscoveryError::invalid_address(std::string(address))); };
  const size_t at = address.rfind('@');
  if (at == std::string_view::npos || at == 0) return invalid();
  const std::string_view after = address.substr(at + 1);
  if (after.find('.') == std::string_view::npos) return invalid();
  auto display = unicode_lower(core::text::trim(after));
  if (!display) return invalid();
  auto ascii = to_ascii(*display);
  if (!ascii) return invalid();
  if (!is_dns_name(*ascii)) return invalid();
  return Domain{std::move(*display), std::move(*ascii)};
}

}  // namespace vandorelle::providers::autoconfig
