/*
 * Builds a message from its four basic fields by moving them in, and leaves the other fields empty
 * for the caller to fill.
 */
#include "mailer/outgoing_message.hpp"

#include <utility>

namespace vandorelle::mailer {

OutgoingMessage OutgoingMessage::create(EmailAddress from, std::vector<EmailAddress> to, std::string subject,
                                        std::string body) {
  OutgoingMessage m;
  m.from = std::move(from);
  m.to = std::move(to);
  m.subject = std::move(subject);
  m.body = std::move(body);
  return m;
}

}  // namespace vandorelle::mailer
