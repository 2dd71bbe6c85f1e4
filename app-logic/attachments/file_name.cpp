/*
 * Reduces a name taken from mail to one bounded path component and derives numbered variants from
 * it. Both public functions measure in bytes, cut only at UTF-8 character boundaries and treat a
 * short extension as a tail to be kept.
 */
#include "app-logic/attachments/file_name.hpp"

#include "core/text_marks.hpp"

namespace vandorelle::app_logic::attachments {
namespace {

bool white(char c) { return c == ' ' || c == '\t'; }

std::string_view last_component(std::string_view name) {
  const auto slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Longest prefix of at most `limit` bytes that ends on a character boundary.
std::string_view utf8_prefix(std::string_view s, std::size_t limit) {
  // Past this check s[limit] exists; while it is a continuation byte a cut there would split a
  // character, so the limit moves back.
  if (s.size() <= limit) return s;
  while (limit > 0 && (static_cast<unsigned char>(s[limit]) & 0xC0) == 0x80) --limit;
  return s.substr(0, limit);
}

// The name's short extension with its dot ("" when it has none), which
// shortening and numbering keep at the end.
std::string_view short_extension(std::string_view name) {
  // The 16 bytes include the dot, and a dot at the very start does not count: ".profile" has no
  // extension, "a.tar.gz" has ".gz".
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
  std::string cleaned = core::text::without_unsafe_marks(last_component(name));
  const auto first = cleaned.find_first_not_of(" \t");
  if (first == std::string::npos) return "attachment";
  const auto last = cleaned.find_last_not_of(" \t");
  // Shortening a name without an extension can leave a space at the new end, hence the second trim
  // after it.
  cleaned = shorten(cleaned.substr(first, last - first + 1));
  while (!cleaned.empty() && white(cleaned.back())) cleaned.pop_back();
  if (cleaned.empty() || cleaned == "." || cleaned == "..") return "attachment";
  return cleaned;
}

std::string numbered_file_name(std::string_view name, unsigned number) {
  const std::string mark = " (" + std::to_string(number) + ")";
  const std::string_view extension = short_extension(name);
  const std::string_view stem = name.substr(0, name.size() - extension.size());
  // With at most 16 bytes of extension and 13 of mark, as in " (4294967295)", the limit stays at
  // 226 or more and cannot wrap.
  std::string out(utf8_prefix(stem, kMaxFileNameBytes - extension.size() - mark.size()));
  out.append(mark).append(extension);
  return out;
}

}  // namespace vandorelle::app_logic::attachments
