/*
 * Works out the per-user directories from the environment. The home directory comes first, from
 * HOME or the password database, and the XDG variables then replace single defaults below it.
 */
#include "config/dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vandorelle::config::dirs {

namespace {

namespace fs = std::filesystem;

// The application name's words, lower-cased and joined.
constexpr const char* kProjectPath = "vandorelle";

std::optional<fs::path> password_database_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is reported as success with a null `found`, so both are tested.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  if (found->pw_dir == nullptr || found->pw_dir[0] == '\0') return std::nullopt;
  // pw_dir points into `buffer`, so the path is copied out before the buffer goes.
  return fs::path(found->pw_dir);
}

// An XDG variable counts only when it holds an absolute path.
fs::path xdg_or(const char* variable, const fs::path& fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return fs::path(value);
  return fallback;
}

}  // namespace

std::optional<fs::path> home_dir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return fs::path(home);
  return password_database_home();
}

std::optional<ProjectDirs> project_dirs() {
  // Needed even when all three XDG variables are set, as the fallbacks are built from it.
  const auto home = home_dir();
  if (!home) return std::nullopt;
  return ProjectDirs{
      xdg_or("XDG_CONFIG_HOME", *home / ".config") / kProjectPath,
      xdg_or("XDG_DATA_HOME", *home / ".local/share") / kProjectPath,
      xdg_or("XDG_CACHE_HOME", *home / ".cache") / kProjectPath,
  };
}

}  // namespace vandorelle::config::dirs
