/*
 * Translates an AppConfig to and from its JSON form. Reading starts from an already parsed Value:
 * read_app_config pairs each key with a member of a fresh AppConfig and with the reader that
 * checks and fills it. Writing goes the other way, member by member, into an ordered_json, which
 * keeps the keys in the order they are added. The key names stand in both functions and must
 * agree, or a saved setting would not be found again; the theme names share one table.
 */
#include "config/app_config.hpp"

#include <array>
#include <limits>

#include "core/json_form.hpp"
#include "core/text.hpp"

namespace vandorelle::config {

namespace {

namespace jr = core::json_reader;
using jr::Read;
using jr::Value;
using nlohmann::ordered_json;

// Indexed by the number behind each Theme: "dark" at 0, "light" at 1. A swap here without one in
// the enum would flip the theme of existing files.
constexpr std::array<std::string_view, 2> kThemeNames = {"dark", "light"};

Read<Theme> read_theme(const Value& v) {
  auto index = jr::read_unit_variant(v, "Theme", kThemeNames);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<Theme>(*index);
}

Read<std::vector<core::model::Account>> read_accounts(const Value& v) {
  return jr::read_list(v, core::json_form::read_account);
}

// A map of texts; of a key given twice the last value counts.
Read<std::map<std::string, std::string>> read_titles(const Value& v) {
  if (v.kind != jr::Kind::Object) return std::unexpected(jr::invalid_type(v, "a map"));
  std::map<std::string, std::string> titles;
  for (const jr::Member& member : v.members) {
    auto title = jr::read_string(member.value);
    // One value that is not text fails the whole map; the entries gathered so far are dropped.
    if (!title) return std::unexpected(std::move(title.error()));
    titles[member.key] = std::move(*title);
  }
  return titles;
}

Read<std::map<std::string, std::vector<std::string>>> read_all_mail(const Value& v) {
  if (v.kind != jr::Kind::Object) return std::unexpected(jr::invalid_type(v, "a map"));
  std::map<std::string, std::vector<std::string>> out;
  for (const jr::Member& member : v.members) {
    auto names = jr::read_list(member.value, jr::read_string);
    if (!names) return std::unexpected(std::move(names.error()));
    out[member.key] = std::move(*names);
  }
  return out;
}

Read<std::optional<std::int64_t>> read_check_time(const Value& v) {
  return jr::read_nullable(v, [](const Value& item) {
    return jr::read_signed(item, "i64", std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max());
  });
}

Read<std::optional<std::string>> read_optional_text(const Value& v) { return jr::read_nullable(v, jr::read_string); }

}  // namespace

void AppConfig::set_custom_title(std::string key, std::string_view title) {
  // The view points into `title`, so it is copied into a new string before being stored. "  Work "
  // is kept as "Work"; three spaces erase the key, which does nothing when the key is absent.
  const std::string_view trimmed = core::text::trim(title);
  if (trimmed.empty()) {
    custom_titles.erase(key);
  } else {
    custom_titles.insert_or_assign(std::move(key), std::string(trimmed));
  }
}

nlohmann::ordered_json to_json(const AppConfig& config) {
  ordered_json j = ordered_json::object();
  ordered_json accounts = ordered_json::array();
  for (const auto& account : config.accounts) accounts.push_back(core::json_form::to_json(account));
  j["accounts"] = std::move(accounts);
  j["theme"] = kThemeNames[static_cast<std::size_t>(config.theme)];
  ordered_json titles = ordered_json::object();
  for (const auto& [key, title] : config.custom_titles) titles[key] = title;
  j["custom_titles"] = std::move(titles);
  // An empty optional is written as null, not left out. Both arms are wrapped in ordered_json to
  // give the conditional one type.
  j["last_update_check"] = config.last_update_check ? ordered_json(*config.last_update_check) : ordered_json(nullptr);
  j["skipped_update_version"] =
      config.skipped_update_version ? ordered_json(*config.skipped_update_version) : ordered_json(nullptr);
  j["auto_update_check"] = config.auto_update_check;
  // The test is on the map alone: an account with an empty list still brings the key out.
  if (!config.all_mail_folders.empty()) {
    ordered_json all_mail = ordered_json::object();
    for (const auto& [account, names] : config.all_mail_folders) all_mail[account] = names;
    j["all_mail_folders"] = std::move(all_mail);
  }
  return j;
}

std::expected<AppConfig, core::json_reader::JsonError> read_app_config(const core::json_reader::Value& value) {
  AppConfig out;
  const jr::Field fields[] = {
      {"accounts", true, true, jr::into(out.accounts, read_accounts)},
      {"theme", true, true, jr::into(out.theme, read_theme)},
      {"custom_titles", true, true, jr::into(out.custom_titles, read_titles)},
      {"last_update_check", true, true, jr::into(out.last_update_check, read_check_time)},
      {"skipped_update_version", true, true, jr::into(out.skipped_update_version, read_optional_text)},
      {"auto_update_check", true, true, jr::into(out.auto_update_check, jr::read_bool)},
      {"all_mail_folders", true, true, jr::into(out.all_mail_folders, read_all_mail)},
  };
  // The count in the text is the length of `fields`; a new field has to change both.
  if (auto read = jr::read_record(value, {"struct AppConfig", "struct AppConfig with 7 elements"}, fields); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return out;
}

}  // namespace vandorelle::config
