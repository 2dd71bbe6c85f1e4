#pragma once
// The rules of a reply: whom it goes to, how the user changes that, and the
// outgoing message threaded to the conversation's newest message. Pure
// functions of their arguments.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model.hpp"
#include "mailer/outgoing_message.hpp"

namespace vandorelle::app_logic::state::reply {

using core::model::EmailAddress;
using Recipients = std::pair<std::vector<EmailAddress>, std::vector<EmailAddress>>;  // (To, Cc)

// To: the sender of the newest message not written by the user that matches
// a participant by grouping key (as written there); Cc: the other
// participants that message was exchanged with, by grouping key (so another
// address of a company stays copied). Without such a message, To is every
// participant and Cc is empty.
Recipients reply_recipients(const std::vector<EmailAddress>& participants,
                            const core::model::MessageList& messages);

// `address` becomes the only To; the former To entries move to Cc.
Recipients switch_reply_to(Recipients recipients, const EmailAddress& address);

// Appends `address` to Cc unless it is already a recipient.
Recipients add_reply_cc(Recipients recipients, const EmailAddress& address);

// "Re:" for a blank subject, the subject as is when it already starts with
// "re:" in any case, else "Re: " in front.
std::string reply_subject(std::string_view subject);

// The message id in angle brackets; none for an id without "@" (a locally
// computed one), which no other client could match.
std::optional<std::string> thread_id(std::string_view message_id);

// The reply to a conversation whose messages are oldest first.
mailer::OutgoingMessage build_reply(EmailAddress sender, std::vector<EmailAddress> to, std::vector<EmailAddress> cc,
                                    const core::model::MessageList& messages, std::string body,
                                    std::vector<std::filesystem::path> attachments);

}  // namespace vandorelle::app_logic::state::reply
