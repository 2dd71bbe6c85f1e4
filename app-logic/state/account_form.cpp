// Validation of the account form.

#include "app-logic/state/account_form.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace vandorelle::app_logic::state::accounts {
namespace {

using core::text::trim;

bool plausible_email(std::string_view email) {
  auto at = email.find('@');
  return at != std::string_view::npos && at > 0 && email.substr(at + 1).find('.') != std::string_view::npos;
}

}  // namespace

// Accepts 1 to 65535 with white space around it and one leading plus, so " +993 " gives 993; a
// minus sign, inner spaces or 0 give nullopt.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  auto digits = trim(text);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // The empty test is needed because all_of is true for an empty range.
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<unsigned>(c - '0');
    // value is at most 65535 before each step, so it never exceeds 655359, however many digits
    // follow.
    if (value > 65535) return std::nullopt;  // before it can overflow
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Checks run in a fixed order and the first failure is returned, so the user sees one message at a
// time and no account is created from a partly valid form.
std::expected<core::model::Account, std::string> build_imap_account(const AccountFormTexts& form) {
  std::string email(trim(form.email));
  if (!plausible_email(email)) return std::unexpected("Enter a valid email address.");
  auto imap_host = trim(form.imap_host);
  auto smtp_host = trim(form.smtp_host);
  if (imap_host.empty() || smtp_host.empty()) {
    return std::unexpected("Both IMAP and SMTP server hostnames are required.");
  }
  auto imap_port = parse_port(form.imap_port);
  if (!imap_port) return std::unexpected("IMAP port must be a number (1–65535).");
  auto smtp_port = parse_port(form.smtp_port);
  if (!smtp_port) return std::unexpected("SMTP port must be a number (1–65535).");

  std::string name(trim(form.name));
  // A blank name is no error: the email address stands in for it.
  if (name.empty()) name = email;
  core::model::EmailAddress address{email, std::nullopt};
  core::model::ImapConfig imap{std::string(imap_host), *imap_port, form.imap_security, email};
  auto account = core::model::Account::create(std::move(name), {address}, std::move(imap));
  // create takes only the IMAP side, so SMTP is filled in afterwards. Both configs carry the same
  // email address.
  account.smtp = core::model::SmtpConfig{std::string(smtp_host), *smtp_port, form.smtp_security, email, address};
  return account;
}

}  // namespace vandorelle::app_logic::state::accounts
