// Header blocks as the folder sync fetches them, read without building a
// whole GMimeMessage: constructing one per block (a header list of objects,
// parsed address lists, a MIME part) cost more than everything else the sync
// does with a block. A plainly well-formed block is split into its fields
// here and each field goes through the same decoders as in the whole-message
// parser; a block of any other shape goes to that parser, so both always
// give the same message.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "providers/gmime_ptr.hpp"
#include "providers/header_fields.hpp"
#include "providers/html_text.hpp"
#include "providers/mime_text.hpp"
#include "providers/parse.hpp"

namespace vandorelle::providers::parse {
namespace {

struct Field {
  std::string_view name;
  std::string_view raw;  // as GMime keeps it: after the colon, line ends included
};

bool is_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c <= ' ' || c >= 127) return false;
  }
  return true;
}

// Room for the fields of most header blocks without growing the list.
constexpr std::size_t kUsualFields = 16;

// "name: value" lines with folded continuations, ending at a blank line
// that closes the block or at its end; nothing for any other shape (no
// fields, a NUL, a bare CR, a line that is neither field nor continuation,
// or bytes after the blank line).
std::optional<std::vector<Field>> split_fields(std::string_view block) {
  if (block.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<Field> fields;
  fields.reserve(kUsualFields);
  for (std::size_t at = 0; at < block.size();) {
    std::size_t end = block.find('\n', at);
    std::size_t next = end == std::string_view::npos ? block.size() : end + 1;
    std::string_view line = block.substr(at, next - at);
    std::string_view text = line.substr(0, end == std::string_view::npos ? line.size() : line.size() - 1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (text.find('\r') != std::string_view::npos) return std::nullopt;
    if (text.empty()) return next == block.size() && !fields.empty() ? std::optional(std::move(fields)) : std::nullopt;
    if (line[0] == ' ' || line[0] == '\t') {
      if (fields.empty()) return std::nullopt;
      // The continuation follows the field's text in the block.
      std::string_view& raw = fields.back().raw;
      raw = std::string_view(raw.data(), raw.size() + line.size());
    } else {
      std::size_t colon = line.find(':');
      if (colon == std::string_view::npos || !is_name(line.substr(0, colon))) return std::nullopt;
      fields.push_back({line.substr(0, colon), line.substr(colon + 1)});
    }
    at = next;
  }
  if (fields.empty()) return std::nullopt;
  return fields;
}

// The fields of a block with their values laid end to end in one text,
// each closed by the end mark the field decoders take: one copy for the
// whole block instead of one per field.
class BlockFields {
 public:
  explicit BlockFields(const std::vector<Field>& fields) {
    std::size_t size = 0;
    for (const Field& f : fields) size += f.raw.size() + 1;
    values_.reserve(size);
    entries_.reserve(fields.size());
    for (const Field& f : fields) {
      entries_.push_back({f.name, values_.size()});
      values_.append(f.raw).push_back('\0');
    }
  }

  // The raw value of the name's last occurrence, or null.
  const char* last(std::string_view name) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      if (core::text::ascii_iequals(it->name, name)) return values_.data() + it->at;
    }
    return nullptr;
  }

  std::size_t count(std::string_view name) const {
    auto named = [&](const Entry& e) { return core::text::ascii_iequals(e.name, name); };
    return static_cast<std::size_t>(std::ranges::count_if(entries_, named));
  }

 private:
  struct Entry {
    std::string_view name;
    std::size_t at;  // of the value in values_
  };
  std::vector<Entry> entries_;
  std::string values_;
};

bool is_attachment(const char* disposition) {
  if (!disposition) return false;
  GPtr<GMimeContentDisposition> parsed(g_mime_content_disposition_parse(nullptr, disposition));
  const char* value = parsed ? g_mime_content_disposition_get_disposition(parsed.get()) : nullptr;
  return value && g_ascii_strcasecmp(value, "attachment") == 0;
}

enum class Body { None, Text, Html };

// What the top part of a bodiless message gives, as the whole-message
// parser would find it: a multipart has no parts, a plain or HTML text part
// is an empty body; anything else is not read here.
std::optional<Body> body_kind(std::string_view type, std::string_view subtype) {
  auto is = [](std::string_view word, std::string_view name) {
    return word.size() == name.size() && g_ascii_strncasecmp(word.data(), name.data(), word.size()) == 0;
  };
  if (is(type, "multipart")) return Body::None;
  if (!is(type, "text")) return std::nullopt;
  if (is(subtype, "plain")) return Body::Text;
  if (is(subtype, "html")) return Body::Html;
  return std::nullopt;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The type and subtype of a Content-Type value written plainly: two tokens
// joined by a slash, with only blanks before them and between them and the
// parameters or the end. Nothing for any other shape (comments, blanks
// around the slash, a missing subtype), which is left to GMime's reader.
std::optional<std::pair<std::string_view, std::string_view>> plain_type(std::string_view value) {
  std::size_t at = 0;
  while (at < value.size() && is_blank(value[at])) ++at;
  auto token = [&] {
    const std::size_t start = at;
    while (at < value.size() && fields::is_token_char(value[at])) ++at;
    return value.substr(start, at - start);
  };
  const std::string_view type = token();
  if (type.empty() || at == value.size() || value[at++] != '/') return std::nullopt;
  const std::string_view subtype = token();
  while (at < value.size() && is_blank(value[at])) ++at;
  if (subtype.empty() || (at < value.size() && value[at] != ';')) return std::nullopt;
  return std::pair(type, subtype);
}

// The body a Content-Type value gives, through GMime's reader when the
// value is not written plainly; nothing for a type not read here.
std::optional<Body> body_kind(const char* value) {
  if (!value) return Body::Text;
  if (auto plain = plain_type(value)) return body_kind(plain->first, plain->second);
  GPtr<GMimeContentType> type(g_mime_content_type_parse(nullptr, value));
  if (!type) return Body::Text;
  const char* main = g_mime_content_type_get_media_type(type.get());
  const char* sub = g_mime_content_type_get_media_subtype(type.get());
  return body_kind(main ? main : "", sub ? sub : "");
}

}  // namespace

std::optional<ParsedMessage> parse_header_block(std::span<const std::uint8_t> raw, const core::Uuid& account_id,
                                                const std::string& folder, bool is_trash) {
  auto whole = [&] { return parse_message_full(raw, account_id, folder, is_trash); };
  auto split = split_fields(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
  if (!split) return whole();
  const BlockFields block(*split);
  if (block.count("Content-Type") > 1 || block.count("Content-Disposition") > 1) return whole();
  init_gmime();
  const char* type_text = block.last("Content-Type");
  auto kind = body_kind(type_text);
  if (!kind || (*kind != Body::None && is_attachment(block.last("Content-Disposition")))) return whole();

  ParsedMessage out;
  out.message = fields::header_message([&](const char* name) { return block.last(name); }, raw, account_id, folder,
                                       is_trash);
  // A header block has no body bytes: its text is empty whatever charset
  // the type names.
  if (*kind == Body::Html) {
    out.message.body_text = html_to_text("");
    if (fields::is_html_type(type_text)) out.message.body_html = std::string();
  }
  return out;
}

}  // namespace vandorelle::providers::parse
