/*
 * Derives the name and the content type of an attachment from its path alone, without opening the
 * file. Both lookups start from the last path component; the type lookup then matches the
 * lowercased extension against a fixed table, and whatever fails on the way falls back to a
 * general value.
 */
#include "mailer/content_type.hpp"

#include <array>
#include <optional>
#include <utility>

#include "core/text.hpp"
#include "mailer/utf8.hpp"

namespace vandorelle::mailer {
namespace {

// Keys must be lower case to match, and the size must equal the number of entries: a spare slot
// would have an empty key, which "notes." would match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypes = {{
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"txt", "text/plain"},
    {"log", "text/plain"},
    {"csv", "text/csv"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"zip", "application/zip"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
}};
constexpr std::string_view kDefaultType = "application/octet-stream";

// The last component as raw bytes; nullopt for "", "." and "..".
std::optional<std::string> last_component(const std::filesystem::path& path) {
  std::string name = path.filename().native();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

// Text after the last "." of the name; none when there is no "." or the
// only one starts the name (".profile").
std::optional<std::string> extension(std::string_view name) {
  // "a.tar.gz" gives "gz"; "notes." gives an empty extension, which matches no key.
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(name.substr(dot + 1));
}

}  // namespace

std::string attachment_file_name(const std::filesystem::path& path) {
  auto name = last_component(path);
  if (!name || !is_valid_utf8(*name)) return "attachment";
  return *name;
}

std::string_view content_type_for(const std::filesystem::path& path) {
  auto name = last_component(path);
  if (!name) return kDefaultType;
  auto ext = extension(*name);
  if (!ext || !is_valid_utf8(*ext)) return kDefaultType;
  auto lower = core::text::ascii_lower(*ext);
  for (const auto& [key, type] : kTypes) {
    if (key == lower) return type;
  }
  return kDefaultType;
}

}  // namespace vandorelle::mailer
