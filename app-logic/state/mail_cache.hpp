#pragma once
// The local mail cache of a removed account.

#include <optional>
#include <string>

#include "core/uuid.hpp"

namespace vandorelle::app_logic::state::accounts {

// Deletes the account's cache database with its -wal and -shm files, from
// where the account's provider keeps it. None when nothing is left, else
// what could not be deleted.
std::optional<std::string> remove_mail_cache(const core::Uuid& account_id);

}  // namespace vandorelle::app_logic::state::accounts
