#pragma once
// Turns an OutgoingMessage into a built Internet message with its envelope.

#include <expected>

#include "mailer/built_message.hpp"
#include "mailer/error.hpp"
#include "mailer/outgoing_message.hpp"

namespace vandorelle::mailer {

// Headers From, Subject, Date, To, Cc, In-Reply-To, References, Message-ID,
// then the MIME headers; a single text part, or multipart/mixed with one
// part per attachment. Fails on an empty To list, a bad address (checked in
// the order From, To, Cc) or an unreadable attachment.
std::expected<BuiltMessage, MailerError> build_message(const OutgoingMessage& message);

}  // namespace vandorelle::mailer
