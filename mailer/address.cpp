/*
 * Trims an address and splits it at its last "@", then holds the user part and the domain to
 * separate rules; the domain may be a dotted host name or a bracketed IP literal. The helpers look
 * at views of the trimmed text, and the first failing rule gives the reason shown in the error.
 * The display name takes no part in the checks.
 */
#include "mailer/address.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "core/text.hpp"
#include "core/text.hpp"

namespace vandorelle::mailer {
namespace {

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool valid_user(std::string_view user) {
  constexpr std::string_view kSpecials = ".!#$%&'*+/=?^_`{|}~-";
  return !user.empty() && std::ranges::all_of(user, [&](char c) {
    return is_alnum(c) || kSpecials.find(c) != std::string_view::npos;
  });
}

bool valid_label(std::string_view label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  return std::ranges::all_of(label, [](char c) { return is_alnum(c) || c == '-'; });
}

bool valid_host_name(std::string_view domain) {
  while (true) {
    auto dot = domain.find('.');
    if (!valid_label(domain.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    // A trailing dot leaves an empty rest, which the next round rejects: "a.b." yields "a", "b",
    // then "".
    domain.remove_prefix(dot + 1);
  }
}

// "[192.0.2.1]" or "[2001:db8::1]".
bool valid_ip_literal(std::string_view domain) {
  if (domain.size() < 3 || domain.front() != '[' || domain.back() != ']') return false;
  // inet_pton needs a terminated string, which a slice of a view is not.
  std::string ip(domain.substr(1, domain.size() - 2));
  std::array<unsigned char, 16> buf{};
  return inet_pton(AF_INET, ip.c_str(), buf.data()) == 1 || inet_pton(AF_INET6, ip.c_str(), buf.data()) == 1;
}

// The reason an address fails, or an empty view when it is sound.
std::string_view check(std::string_view address) {
  auto at = address.rfind('@');
  if (at == std::string_view::npos) return "Missing domain or user";
  if (!valid_user(address.substr(0, at))) return "Invalid email user";
  auto domain = address.substr(at + 1);
  if (!valid_host_name(domain) && !valid_ip_literal(domain)) return "Invalid email domain";
  return {};
}

}  // namespace

std::expected<Mailbox, MailerError> to_mailbox(const core::model::EmailAddress& address) {
  auto trimmed = core::text::trim(address.address);
  if (auto reason = check(trimmed); !reason.empty()) {
    return std::unexpected(
        MailerError::build(fmt::format("invalid address {}: {}", core::text::debug_quoted(address.address), reason)));
  }
  return Mailbox{address.display_name, std::string(trimmed)};
}

}  // namespace vandorelle::mailer
