/*
 * Prints a JSON value with an indent of two and has replace_file put it in place.
 */
#include "config/json_file.hpp"

#include "core/json_form.hpp"

namespace vandorelle::config::json_file {

std::expected<void, ConfigError> save(const std::filesystem::path& path, const nlohmann::ordered_json& json) {
  return file_io::replace_file(path, core::json_form::dump(json, 2));
}

}  // namespace vandorelle::config::json_file
