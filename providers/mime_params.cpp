/*
 * Finds one named parameter in a header value such as "attachment; filename=a.txt" and returns it
 * decoded. The value is first split into a list of attributes and raw values; the RFC 2231 forms
 * are then looked for in that list, and the plain form is used only when there are none.
 */
#include "providers/mime_params.hpp"

#include <charconv>
#include <map>
#include <vector>

#include "core/text.hpp"
#include "providers/mime_text.hpp"

namespace vandorelle::providers::mime {
namespace {

struct Param {
  std::string attribute;  // lower-case
  std::string value;      // quotes and escapes removed
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t skip_spaces(std::string_view s, std::size_t i) {
  while (i < s.size() && is_space(s[i])) ++i;
  return i;
}

// A quoted string starting at s[i] == '"'; moves i past it.
std::string quoted(std::string_view s, std::size_t& i) {
  std::string out;
  for (++i; i < s.size() && s[i] != '"'; ++i) {
    // The character after a backslash is taken literally, so an escaped quote does not end the
    // string.
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out.push_back(s[i]);
  }
  if (i < s.size()) ++i;
  return out;
}

// Every "attribute=value" after the first ";" (the type or disposition).
std::vector<Param> params_of(std::string_view s) {
  std::vector<Param> out;
  std::size_t i = s.find(';');
  while (i != std::string_view::npos && i < s.size()) {
    // At the top of each pass i stands on a semicolon.
    i = skip_spaces(s, i + 1);
    std::size_t name_end = i;
    while (name_end < s.size() && s[name_end] != '=' && s[name_end] != ';' && !is_space(s[name_end])) ++name_end;
    Param p{core::text::ascii_lower(s.substr(i, name_end - i)), {}};
    i = skip_spaces(s, name_end);
    if (i < s.size() && s[i] == '=') {
      i = skip_spaces(s, i + 1);
      if (i < s.size() && s[i] == '"') {
        p.value = quoted(s, i);
      } else {
        std::size_t end = i;
        while (end < s.size() && s[end] != ';' && !is_space(s[end])) ++end;
        p.value = std::string(s.substr(i, end - i));
        i = end;
      }
    }
    if (!p.attribute.empty()) out.push_back(std::move(p));
    // A quoted value has been passed whole by now, so a semicolon inside it does not split the
    // parameter.
    i = s.find(';', i);
  }
  return out;
}

// "charset'language'text" → the charset, and the text without the prefix.
std::string split_charset(std::string& value) {
  std::size_t first = value.find('\'');
  // Without a first quote the search is skipped, because npos + 1 would wrap to 0.
  std::size_t second = first == std::string::npos ? first : value.find('\'', first + 1);
  if (second == std::string::npos) return {};
  std::string charset = value.substr(0, first);
  value.erase(0, second + 1);
  return charset;
}

// RFC 2231: "name*" alone, or sections "name*0", "name*1*", ... joined in
// order as bytes; the charset comes from the first extended one.
std::optional<std::string> extended(const std::vector<Param>& params, const std::string& name) {
  // The map sorts by index, so sections may arrive in any order; try_emplace keeps the first of
  // duplicates.
  std::map<unsigned, std::pair<std::string, bool>> sections;  // index → (value, percent-encoded)
  for (const auto& p : params) {
    if (p.attribute == name + "*") sections.try_emplace(0u, p.value, true);
    if (!p.attribute.starts_with(name + "*")) continue;
    std::string_view index = std::string_view(p.attribute).substr(name.size() + 1);
    bool encoded = index.ends_with('*');
    if (encoded) index.remove_suffix(1);
    unsigned n = 0;
    auto [ptr, ec] = std::from_chars(index.data(), index.data() + index.size(), n);
    // The whole index must be a number. This also passes over the bare "name*", already stored as
    // section 0.
    if (index.empty() || ec != std::errc() || ptr != index.data() + index.size()) continue;
    sections.try_emplace(n, p.value, encoded);
  }
  if (sections.empty()) return std::nullopt;
  std::string charset, bytes;
  unsigned expected = 0;
  for (auto& [index, section] : sections) {
    if (index != expected++) break;  // a gap ends the value
    auto& [value, encoded] = section;
    if (index == 0 && encoded) charset = split_charset(value);
    // Decoded section by section, as plain ones may be mixed in and their percent signs must stay.
    bytes += encoded ? core::text::percent_decoded(value) : value;
  }
  // Converted only after joining, since a character's bytes may be split between sections, such as
  // "%C3" and "%A9" in UTF-8.
  return charset.empty() ? decode_header_text(bytes) : to_utf8(bytes, charset);
}

}  // namespace

std::optional<std::string> parameter(std::string_view value, std::string_view name) {
  std::string lower = core::text::ascii_lower(name);
  auto params = params_of(value);
  // The extended form wins wherever it stands: "filename=a.txt; filename*=utf-8''b.txt" gives
  // b.txt.
  if (auto ext = extended(params, lower)) return ext;
  for (const auto& p : params) {
    if (p.attribute == lower) return decode_header_text(p.value);
  }
  return std::nullopt;
}

}  // namespace vandorelle::providers::mime
