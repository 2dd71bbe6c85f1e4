/*
 * Works out the path of an account's cache file without touching the disk, and separately makes a
 * chain of folders, outermost first.
 */
#include "providers/imap/store/location.hpp"

#include <sys/stat.h>

#include "config/dirs.hpp"

namespace vandorelle::providers::imap::store {

std::optional<std::filesystem::path> db_path(const core::Uuid& account_id,
                                             const std::optional<std::filesystem::path>& data_dir) {
  std::filesystem::path folder;
  if (data_dir) {
    folder = *data_dir / "cache" / "imap";
  } else {
    auto dirs = config::dirs::project_dirs();
    if (!dirs) return std::nullopt;
    folder = dirs->cache_dir / "imap";
  }
  return folder / (account_id.to_string() + ".sqlite");
}

void create_private_dirs(const std::filesystem::path& dir) {
  // Ends the recursion: the topmost parent of a relative path is empty.
  if (dir.empty()) return;
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return;
  // The root is its own parent, so it becomes the empty path; otherwise the recursion would not
  // end there.
  create_private_dirs(dir.parent_path() == dir ? std::filesystem::path() : dir.parent_path());
  // mkdir applies the umask on top of 0700, which can only narrow it.
  (void)::mkdir(dir.c_str(), 0700);
}

}  // namespace vandorelle::providers::imap::store
