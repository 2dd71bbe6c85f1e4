#include "app-logic/attachments/file_name.hpp"

#include <cstdint>
#include <optional>

namespace vandorelle::app_logic::attachments {
namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// Strict UTF-8: overlong forms, surrogates and truncated sequences are
// invalid (an overlong "/" must not pass as something else).
std::optional<Decoded> decode_utf8(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t min = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) length = 2, min = 0x80, cp = lead & 0x1F;
  else if ((lead & 0xF0) == 0xE0) length = 3, min = 0x800, cp = lead & 0x0F;
  else if ((lead & 0xF8) == 0xF0) length = 4, min = 0x10000, cp = lead & 0x07;
  else return std::nullopt;
  if (i + length > s.size()) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Decoded{cp, length};
}

bool unwanted(char32_t cp) {
  const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
  const bool bidi = cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
                    (cp >= 0x2066 && cp <= 0x2069);
  const bool separator = cp == '/' || cp == '\\' || cp == 0x2028 || cp == 0x2029;
  return control || bidi || separator || cp == 0xFEFF;
}

bool white(char c) { return c == ' ' || c == '\t'; }

std::string_view last_component(std::string_view name) {
  const auto slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string keep_wanted(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const auto decoded = decode_utf8(name, i);
    if (!decoded) {
      ++i;
      continue;
    }
    if (!unwanted(decoded->code_point)) out.append(name.substr(i, decoded->length));
    i += decoded->length;
  }
  return out;
}

// Longest prefix of at most `limit` bytes that ends on a character boundary.
std::string_view utf8_prefix(std::string_view s, std::size_t limit) {
  if (s.size() <= limit) return s;
  while (limit > 0 && (static_cast<unsigned char>(s[limit]) & 0xC0) == 0x80) --limit;
  return s.substr(0, limit);
}

// The name's short extension with its dot ("" when it has none), which
// shortening and numbering keep at the end.
std::string_view short_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  const bool short_one = dot != std::string_view::npos && dot > 0 && name.size() - dot <= 16;
  return short_one ? name.substr(dot) : std::string_view();
}

std::string shorten(const std::string& name) {
  if (name.size() <= kMaxFileNameBytes) return name;
  const std::string_view extension = short_extension(name);
  std::string out(utf8_prefix(name, kMaxFileNameBytes - extension.size()));
  out.append(extension);
  return out;
}

}  // namespace

std::string clean_file_name(std::string_view name) {
  std::string cleaned = keep_wanted(last_component(name));
  const auto first = cleaned.find_first_not_of(" \t");
  if (first == std::string::npos) return "attachment";
  const auto last = cleaned.find_last_not_of(" \t");
  cleaned = shorten(cleaned.substr(first, last - first + 1));
  while (!cleaned.empty() && white(cleaned.back())) cleaned.pop_back();
  if (cleaned.empty() || cleaned == "." || cleaned == "..") return "attachment";
  return cleaned;
}

std::string numbered_file_name(std::string_view name, unsigned number) {
  const std::string mark = " (" + std::to_string(number) + ")";
  const std::string_view extension = short_extension(name);
  const std::string_view stem = name.substr(0, name.size() - extension.size());
  std::string out(utf8_prefix(stem, kMaxFileNameBytes - extension.size() - mark.size()));
  out.append(mark).append(extension);
  return out;
}

}  // namespace vandorelle::app_logic::attachments
