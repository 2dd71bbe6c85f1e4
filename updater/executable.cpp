/*
 * Finds the running executable's path through /proc/self/exe and caches it under a mutex. A test
 * override takes precedence and is kept apart from the cache, so removing it brings the real path
 * back.
 */
#include "updater/executable.hpp"

#include <mutex>
#include <system_error>

namespace vandorelle::updater {
namespace {

std::mutex g_mutex;
std::optional<std::filesystem::path> g_override;
std::optional<std::filesystem::path> g_resolved;

constexpr std::string_view kDeletedMarker = " (deleted)";

}  // namespace

std::filesystem::path live_path_of(std::string_view link_target) {
  if (link_target.ends_with(kDeletedMarker)) {
    std::filesystem::path live(link_target.substr(0, link_target.size() - kDeletedMarker.size()));
    // An error while checking counts as not existing, and the target is then returned unchanged,
    // marker included.
    std::error_code ec;
    if (std::filesystem::exists(live, ec)) return live;
  }
  return std::filesystem::path(link_target);
}

std::expected<std::filesystem::path, std::string> current_executable() {
  std::lock_guard lock(g_mutex);
  if (g_override) return *g_override;
  if (g_resolved) return *g_resolved;
  std::error_code ec;
  const auto link = std::filesystem::read_symlink("/proc/self/exe", ec);
  // A failure is not cached, so the next call reads the link again.
  if (ec) return std::unexpected(ec.message());
  g_resolved = live_path_of(link.native());
  return *g_resolved;
}

void set_executable_path_for_testing(std::optional<std::filesystem::path> path) {
  std::lock_guard lock(g_mutex);
  g_override = std::move(path);
}

}  // namespace vandorelle::updater
