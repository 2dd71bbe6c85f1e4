#pragma once
// Checking of one address before it goes into a header or the SMTP envelope.

#include <expected>
#include <optional>
#include <string>

#include "core/model.hpp"
#include "mailer/error.hpp"

namespace vandorelle::mailer {

// A checked address with its display name, as the message builder writes it.
struct Mailbox {
  std::optional<std::string> name;  // carried over unchanged
  std::string address;              // trimmed and checked: user "@" domain
  friend bool operator==(const Mailbox&, const Mailbox&) = default;
};

// Trims the address of Unicode white space and checks it as user@domain
// (dot-atom user part; a host name or a bracketed IP literal as domain).
// Failure: MailerError::Build "invalid address \"<as stored>\": <reason>".
std::expected<Mailbox, MailerError> to_mailbox(const core::model::EmailAddress& address);

}  // namespace vandorelle::mailer
