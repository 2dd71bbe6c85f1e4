#pragma once
// The unified ("Chats") grouping of an account: the messages of its
// per-folder conversations grouped again across folders, shared with them.

#include <span>
#include <string>
#include <vector>

#include "app-logic/state/messages/common.hpp"

namespace vandorelle::app_logic::state {

// The messages the unified list is grouped from, in conversation order and
// then message order, one copy of each; the one place that chooses them.
std::vector<core::model::MessagePtr> unified_messages(const std::vector<Conversation>& per_folder,
                                                      std::span<const std::string> all_mail_folders);

// The unified conversations of the account whose per-folder list is given.
std::vector<Conversation> group_unified(const std::vector<Conversation>& per_folder,
                                        const core::model::Account& account,
                                        std::span<const std::string> all_mail_folders);

}  // namespace vandorelle::app_logic::state
