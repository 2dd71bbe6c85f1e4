/*
 * Picks what to delete by listing the matching files with their birth times, sorting them oldest
 * first and removing from the front. The listing is taken afresh on each call, so no state is kept
 * between calls. The caller gets no result to check.
 */
#include "logging/prune.hpp"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <fmt/std.h>

#include "logging/utf8.hpp"

namespace vandorelle::logging {
namespace {

struct Candidate {
  std::filesystem::path path;
  statx_timestamp born;
};

// The path settles equal birth times, so the choice of file does not depend on the order of the
// listing.
bool older(const Candidate& a, const Candidate& b) {
  if (a.born.tv_sec != b.born.tv_sec) return a.born.tv_sec < b.born.tv_sec;
  if (a.born.tv_nsec != b.born.tv_nsec) return a.born.tv_nsec < b.born.tv_nsec;
  return a.path < b.path;
}

std::vector<Candidate> list_candidates(const std::filesystem::path& dir, std::string_view prefix,
                                       std::string_view suffix) {
  std::vector<Candidate> found;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) {
    fmt::print(stderr, "could not list log directory {}: {}\n", dir, ec.message());
    return found;
  }
  // A failed increment turns the iterator into the end iterator: the loop stops and what was found
  // so far is still returned.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!is_valid_utf8(name) || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    struct statx st {};
    if (::statx(AT_FDCWD, it->path().c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_BTIME, &st) != 0) continue;
    // statx can succeed without giving a birth time; the mask tells. A symbolic link is judged
    // itself, not its target, and so is skipped.
    if (!S_ISREG(st.stx_mode) || (st.stx_mask & STATX_BTIME) == 0) continue;
    found.push_back({it->path(), st.stx_btime});
  }
  if (ec) fmt::print(stderr, "could not list log directory {}: {}\n", dir, ec.message());
  return found;
}

}  // namespace

void prune_day_files(const std::filesystem::path& dir, std::string_view prefix, std::string_view suffix,
                     std::size_t max_files) {
  std::vector<Candidate> files = list_candidates(dir, prefix, suffix);
  // The test for zero also keeps max_files - 1 below from wrapping around.
  if (max_files == 0 || files.size() < max_files) return;
  std::ranges::sort(files, older);
  // With 8 files and max_files 7, 8 - 6 = 2 are deleted.
  const std::size_t excess = files.size() - (max_files - 1);
  for (std::size_t i = 0; i < excess; ++i) {
    std::error_code ec;
    std::filesystem::remove(files[i].path, ec);
    if (ec) fmt::print(stderr, "could not delete old log file {}: {}\n", files[i].path, ec.message());
  }
}

}  // namespace vandorelle::logging
