#pragma once
// The common steps of the JSON file stores: read and parse a whole file,
// write a value pretty-printed in its place.

#include <expected>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "config/config_error.hpp"
#include "config/file_io.hpp"
#include "core/json_reader.hpp"

namespace vandorelle::config::json_file {

// None when the file does not exist; `read` turns the parsed value into T.
template <typename F>
auto load(const std::filesystem::path& path, F read) -> std::expected<
    std::optional<typename decltype(read(std::declval<const core::json_reader::Value&>()))::value_type>, ConfigError> {
  using T = typename decltype(read(std::declval<const core::json_reader::Value&>()))::value_type;
  auto text = file_io::read_if_exists(path);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return std::optional<T>{};
  auto value = core::json_reader::parse(**text);
  if (!value) return std::unexpected(ConfigError(std::move(value.error())));
  auto record = read(*value);
  if (!record) return std::unexpected(ConfigError(std::move(record.error())));
  return std::optional<T>{std::move(*record)};
}

std::expected<void, ConfigError> save(const std::filesystem::path& path, const nlohmann::ordered_json& json);

}  // namespace vandorelle::config::json_file
