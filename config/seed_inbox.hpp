#pragma once
// Eight sample messages for the test profile's empty INBOX: a conversation
// with replies, two single messages, a newsletter to a masked address and
// two messages of one travel company from two sibling domains.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "core/provider.hpp"
#include "mailer/outgoing_message.hpp"
#include "providers/imap/client/connect.hpp"

namespace vandorelle::config::seed_inbox {

// The samples, in order; `me` (with its display name) is the test mailbox.
std::vector<mailer::OutgoingMessage> fixtures(const core::model::EmailAddress& me);

// Connects (10 attempts, 500 ms apart) and appends the samples, unread, to
// an empty INBOX. Never fails: every failure is logged and ends the seeding
// or skips one message.
void seed_test_inbox(const core::model::ImapConfig& imap, const std::string& password,
                     const core::model::EmailAddress& me);

namespace detail {
using Connector = std::function<core::provider::Result<providers::imap::client::SessionPtr>()>;
// The seeding over the session `connect` yields; returns how many arrived.
std::size_t seed_with(const Connector& connect, const core::model::EmailAddress& me);
}  // namespace detail

}  // namespace vandorelle::config::seed_inbox
