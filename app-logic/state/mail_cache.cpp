// Removing an account's cache file.

#include "app-logic/state/mail_cache.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "providers/imap/store/location.hpp"

namespace vandorelle::app_logic::state::accounts {

std::optional<std::string> remove_mail_cache(const core::Uuid& account_id) {
  // The same place the provider opens: below VANDORELLE_DATA_DIR when it is
  // set, even empty, else in the per-user cache directory.
  std::optional<std::filesystem::path> data_dir;
  if (const char* dir = std::getenv("VANDORELLE_DATA_DIR"); dir != nullptr) data_dir = dir;
  auto path = providers::imap::store::db_path(account_id, data_dir);
  if (!path) return std::nullopt;
  std::optional<std::string> problem;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::path file(path->native() + suffix);
    std::error_code ec;
    // A missing file is not an error: remove() reports it by returning false.
    if (std::filesystem::remove(file, ec); ec && !problem) {
      problem = fmt::format("{} could not be deleted: {}", file.string(), ec.message());
    }
  }
  return problem;
}

}  // namespace vandorelle::app_logic::state::accounts
