#pragma once
// The settings and accounts kept in "config.json", and their JSON form.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_reader.hpp"
#include "core/model.hpp"

namespace vandorelle::config {

enum class Theme : std::uint8_t { Dark = 0, Light = 1 };

struct AppConfig {
  std::vector<core::model::Account> accounts;  // in display order
  Theme theme = Theme::Dark;
  std::map<std::string, std::string> custom_titles;  // conversation identity key -> title
  std::optional<std::int64_t> last_update_check;     // Unix seconds, UTC
  std::optional<std::string> skipped_update_version;
  bool auto_update_check = true;
  // Per account id, the all-mail folders of its last folder listing, so that
  // the cached mail shown at start is grouped as the listing will want it.
  // Written only when some account has one.
  std::map<std::string, std::vector<std::string>> all_mail_folders;

  // Stores the title trimmed of white space under `key`; a title that trims
  // to nothing removes the key instead. In memory only: the caller saves.
  void set_custom_title(std::string key, std::string_view title);
};

// Every key in declaration order.
nlohmann::ordered_json to_json(const AppConfig& config);

// Absent keys take their defaults; unknown keys are skipped.
std::expected<AppConfig, core::json_reader::JsonError> read_app_config(const core::json_reader::Value& value);

}  // namespace vandorelle::config
