#pragma once
// Turning the account form's texts into a new password account.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/model.hpp"

namespace vandorelle::app_logic::state::accounts {

// Google's mail servers, filled into an empty form when signing in.
inline constexpr std::string_view kGoogleImapHost = "imap.gmail.com";
inline constexpr std::string_view kGoogleSmtpHost = "smtp.gmail.com";

struct AccountFormTexts {
  std::string_view name;
  std::string_view email;
  std::string_view imap_host;
  std::string_view imap_port;
  std::string_view smtp_host;
  std::string_view smtp_port;
  core::model::ConnectionSecurity imap_security = core::model::ConnectionSecurity::Tls;
  core::model::ConnectionSecurity smtp_security = core::model::ConnectionSecurity::Tls;
};

// Trimmed decimal digits with an optional leading "+", 1 to 65535.
std::optional<std::uint16_t> parse_port(std::string_view text);

// A fresh password account with IMAP and SMTP settings, or the text of the
// first problem (e-mail, hosts, IMAP port, SMTP port, in that order).
std::expected<core::model::Account, std::string> build_imap_account(const AccountFormTexts& form);

}  // namespace vandorelle::app_logic::state::accounts
