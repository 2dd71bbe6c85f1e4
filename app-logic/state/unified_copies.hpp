#pragma once
// Which copy of a message the unified view shows. A message has one copy per
// folder that holds it, and a server's all-mail folder holds a second copy of
// every message of the others; the unified view shows each message id once.

#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "core/uuid.hpp"

namespace vandorelle::app_logic::state {

// For each of `messages`, whether the unified view keeps it. Of the copies of
// one id it keeps those in the folder of the first outside the trash and
// outside `all_mail_folders`, else of the first outside the trash, else of the
// first: twins in one folder are two messages.
std::vector<bool> copies_to_keep(std::span<const core::model::Message> messages,
                                 std::span<const std::string> all_mail_folders);
std::vector<bool> copies_to_keep(std::span<const core::model::MessagePtr> messages,
                                 std::span<const std::string> all_mail_folders);

// The account's entry of `all_mail_folders`, none when it has none.
std::span<const std::string> all_mail_of(const std::map<core::Uuid, std::vector<std::string>>& all_mail_folders,
                                         const core::Uuid& account_id);

}  // namespace vandorelle::app_logic::state
