#pragma once
// Conversation grouping: turns one account's mail messages into the chats the
// user sees, one per set of correspondents (each reduced to its grouping key,
// so that all role addresses of one company count as one correspondent).

#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"

namespace vandorelle::core::grouping {

using model::Account;
using model::Conversation;
using model::EmailAddress;
using model::Message;
using model::MessagePtr;

// Scope of every conversation in the unified view.
inline constexpr std::string_view kUnifiedScope = "Chats";

// Groups the messages into conversations, newest first. Per folder (`unified`
// false) a conversation holds one folder's messages; unified, conversations
// span all folders and trashed messages are left out. Relay addresses in the
// messages are decoded and `from_me` is set from the decoded sender; messages
// with no correspondent other than the user are dropped.
std::vector<Conversation> group_scoped(std::vector<Message> messages, const Account& account, bool unified);

// The same for messages grouped once before for this account (decoded, with
// from_me set), which are taken as they are and shared, never copied.
std::vector<Conversation> group_shared(std::vector<MessagePtr> messages, const Account& account, bool unified);

// The message's correspondents: its sender alone when none of the account's
// addresses took part, otherwise everyone in From, To and Cc except the
// user's own addresses, without repeats.
std::vector<EmailAddress> peers_of(const Account& account, const Message& message);

// The text with its first character replaced by its full Unicode upper-case
// mapping ("ß..." gives "SS...").
std::string title_case(std::string_view text);

// The display name when it holds more than white space, else the address;
// both exactly as stored.
std::string_view shown_name(const EmailAddress& address);

}  // namespace vandorelle::core::grouping
