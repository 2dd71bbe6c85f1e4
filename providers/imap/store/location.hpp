#pragma once
// Where an account's cache file lives, and creating its folder.

#include <filesystem>
#include <optional>

#include "core/uuid.hpp"

namespace vandorelle::providers::imap::store {

// D/cache/imap/<id>.sqlite with a data directory D, else
// <per-user cache directory>/imap/<id>.sqlite; none only when there is no
// data directory and no per-user cache directory. Creates nothing.
std::optional<std::filesystem::path> db_path(const core::Uuid& account_id,
                                             const std::optional<std::filesystem::path>& data_dir);

// Creates `dir` and its missing ancestors; each folder made here is readable
// by its owner only, since the cache holds whole mail bodies. Failures are
// left for the opening that follows to report.
void create_private_dirs(const std::filesystem::path& dir);

}  // namespace vandorelle::providers::imap::store
