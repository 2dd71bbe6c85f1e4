#pragma once
// A message the user wrote, before it is turned into an Internet message.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/model.hpp"

namespace vandorelle::mailer {

using core::model::EmailAddress;

struct OutgoingMessage {
  EmailAddress from;
  std::vector<EmailAddress> to;  // must not be empty when built
  std::vector<EmailAddress> cc;
  std::string subject;
  std::string body;                     // plain text; there is never an HTML body
  std::vector<std::string> references;  // message ids, each in angle brackets
  std::vector<std::filesystem::path> attachments;
  std::optional<std::string> in_reply_to;  // message id in angle brackets

  // Sender, To list, subject and body; no Cc, references, attachments or In-Reply-To.
  static OutgoingMessage create(EmailAddress from, std::vector<EmailAddress> to, std::string subject,
                                std::string body);
};

}  // namespace vandorelle::mailer
