#pragma once
// The per-user directories of this application on Linux (XDG base
// directories below the user's home), without the data-root override.

#include <filesystem>
#include <optional>

namespace vandorelle::config::dirs {

struct ProjectDirs {
  std::filesystem::path config_dir;      // $XDG_CONFIG_HOME/vandorelle or ~/.config/vandorelle
  std::filesystem::path data_local_dir;  // $XDG_DATA_HOME/vandorelle or ~/.local/share/vandorelle
  std::filesystem::path cache_dir;       // $XDG_CACHE_HOME/vandorelle or ~/.cache/vandorelle
};

// HOME when set and not empty, else the user's password-database entry.
std::optional<std::filesystem::path> home_dir();

// None when there is no home directory. Read from the environment at every call.
std::optional<ProjectDirs> project_dirs();

}  // namespace vandorelle::config::dirs
