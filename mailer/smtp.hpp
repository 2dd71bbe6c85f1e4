#pragma once
// Delivery of a built message over SMTP: one connection per message.

#include <expected>

#include "core/model.hpp"
#include "mailer/built_message.hpp"
#include "mailer/error.hpp"

namespace vandorelle::mailer {

// Connects to the settings' host and port (STARTTLS required, TLS from the
// first byte, or plain TCP), greets as [127.0.0.1], logs in (PLAIN, then
// LOGIN, with the settings' user name and the password; XOAUTH2 with the
// secret's user and token), sends the envelope and the message, then QUIT.
// TLS verifies the server against the program's trust anchors only. 60 s
// limit on connecting and on each wait for the server. A server that offers
// no allowed login mechanism fails the send.
std::expected<void, MailerError> send(const core::model::SmtpConfig& settings,
                                      const core::model::AuthSecret& secret, const BuiltMessage& message);

}  // namespace vandorelle::mailer
