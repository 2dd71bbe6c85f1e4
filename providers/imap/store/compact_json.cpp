/*
 * Reads and writes address and attachment JSON in one fixed layout, without a general parser.
 * Reading walks a cursor over the text and gives up at the first byte that differs from that
 * layout, returning nullopt instead of an error. Writing first checks that every string can be
 * copied without escaping; if one cannot, the whole value goes to the general writer. Text with
 * non-ASCII characters can therefore be written directly here, yet is not accepted by the fast
 * reader.
 */
#include "providers/imap/store/compact_json.hpp"

#include <cstdint>
#include <string>

#include "core/json_form.hpp"

namespace vandorelle::providers::imap::store {
namespace {

using core::model::Attachment;
using core::model::EmailAddress;

// Consumes a view from the front and does not own the text, which must outlive it. A failed
// string() has already taken the opening quote, so a failure has to end the whole read, not lead
// to another attempt at the same place.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : rest_(text) {}

  bool at_end() const { return rest_.empty(); }

  // A mismatch consumes nothing, which lets callers try one literal and then something else, as
  // read_address does with null.
  bool eat(std::string_view literal) {
    if (!rest_.starts_with(literal)) return false;
    rest_.remove_prefix(literal.size());
    return true;
  }

  // A quoted string of printable ASCII without escapes.
  std::optional<std::string> string() {
    if (!eat("\"")) return std::nullopt;
    std::size_t end = 0;
    for (; end < rest_.size() && rest_[end] != '"'; ++end) {
      const auto c = static_cast<unsigned char>(rest_[end]);
      if (c < 0x20 || c >= 0x80 || c == '\\') return std::nullopt;
    }
    // The text ended before a closing quote.
    if (end == rest_.size()) return std::nullopt;
    std::string value(rest_.substr(0, end));
    rest_.remove_prefix(end + 1);
    return value;
  }

  // At most 19 digits, without a leading zero, always fits in 64 bits.
  std::optional<std::uint64_t> unsigned_number() {
    std::size_t end = 0;
    while (end < rest_.size() && rest_[end] >= '0' && rest_[end] <= '9') ++end;
    // The largest accepted value, 9999999999999999999, is below the 64-bit maximum of
    // 18446744073709551615, so the loop below cannot overflow. A plain 0 passes and 007 does not;
    // 20 digits are refused even where they would fit.
    if (end == 0 || end > 19 || (end > 1 && rest_[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : rest_.substr(0, end)) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    rest_.remove_prefix(end);
    return value;
  }

 private:
  std::string_view rest_;
};

std::optional<EmailAddress> read_address(Cursor& in) {
  EmailAddress a;
  if (!in.eat("{\"address\":")) return std::nullopt;
  auto address = in.string();
  if (!address || !in.eat(",\"display_name\":")) return std::nullopt;
  a.address = std::move(*address);
  if (!in.eat("null")) {
    a.display_name = in.string();
    // An empty optional is also how null is represented, so a failed string must stop here or it
    // would pass for a missing name.
    if (!a.display_name) return std::nullopt;
  }
  if (!in.eat("}")) return std::nullopt;
  return a;
}

std::optional<Attachment> read_attachment(Cursor& in) {
  Attachment a;
  if (!in.eat("{\"filename\":")) return std::nullopt;
  auto filename = in.string();
  if (!filename || !in.eat(",\"content_type\":")) return std::nullopt;
  auto content_type = in.string();
  if (!content_type || !in.eat(",\"size\":")) return std::nullopt;
  auto size = in.unsigned_number();
  if (!size || !in.eat("}")) return std::nullopt;
  a.filename = std::move(*filename);
  a.content_type = std::move(*content_type);
  a.size = *size;
  return a;
}

template <typename T>
std::optional<std::vector<T>> read_list(std::string_view text, std::optional<T> (*read)(Cursor&)) {
  Cursor in(text);
  std::vector<T> items;
  if (!in.eat("[")) return std::nullopt;
  if (!in.eat("]")) {
    // After each comma another item must follow, so `[a,]` fails in `read`, as does a list that
    // opens with a comma.
    do {
      auto item = read(in);
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
    } while (in.eat(","));
    if (!in.eat("]")) return std::nullopt;
  }
  if (!in.at_end()) return std::nullopt;
  return items;
}

// The length of the well-formed UTF-8 character that starts `text` (past
// its ASCII first byte), or 0: no overlong forms, surrogates or code points
// above U+10FFFF, as the JSON writer checks.
std::size_t utf8_length(std::string_view text) {
  // Past the end this gives 0, which is no continuation byte, so a character cut off by the end of
  // the text is refused without separate length checks.
  const auto at = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned lead = at(0);
  auto tail = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if ((at(i) & 0xC0) != 0x80) return std::size_t{0};
    }
    return to;
  };
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) return tail(1, 2);
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned second = at(1);
    // After 0xE0 a second byte below 0xA0 is overlong; after 0xED one above 0x9F is a surrogate.
    // So E2 82 AC gives 3, while ED A0 80 gives 0.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)) return 0;
    return tail(1, 3);
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned second = at(1);
    // Below 0x90 after 0xF0 is overlong, and above 0x8F after 0xF4 lies past U+10FFFF.
    if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) return 0;
    return tail(1, 4);
  }
  return 0;
}

}  // namespace

bool is_unescaped_json_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == '"' || b == '\\') return false;
      ++i;
      continue;
    }
    const std::size_t length = utf8_length(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool is_plain_address(const EmailAddress& a) {
  return is_unescaped_json_text(a.address) && (!a.display_name || is_unescaped_json_text(*a.display_name));
}

namespace {

// Copies the strings unescaped, so callers must have checked the address with is_plain_address.
void append_plain(std::string& out, const EmailAddress& a) {
  out += "{\"address\":\"";
  out += a.address;
  out += "\",\"display_name\":";
  if (a.display_name) {
    out += '"';
    out += *a.display_name;
    out += '"';
  } else {
    out += "null";
  }
  out += '}';
}

}  // namespace

std::string compact_address_text(const EmailAddress& address) {
  if (!is_plain_address(address)) return core::json_form::to_compact(address);
  std::string out;
  append_plain(out, address);
  return out;
}

std::string compact_addresses_text(const core::SharedList<EmailAddress>& addresses) {
  for (const auto& a : addresses) {
    // All addresses are checked before anything is written, so one that needs escaping sends the
    // entire list to the general writer.
    if (!is_plain_address(a)) return core::json_form::to_compact(addresses);
  }
  std::string out = "[";
  for (const auto& a : addresses) {
    // Only the opening bracket is there before the first item, so a size above 1 means a comma is
    // due.
    if (out.size() > 1) out += ',';
    append_plain(out, a);
  }
  return out + "]";
}

std::optional<EmailAddress> compact_address(std::string_view text) {
  Cursor in(text);
  auto address = read_address(in);
  if (!address || !in.at_end()) return std::nullopt;
  return address;
}

std::optional<std::vector<EmailAddress>> compact_addresses(std::string_view text) {
  return read_list(text, read_address);
}

std::optional<std::vector<Attachment>> compact_attachments(std::string_view text) {
  return read_list(text, read_attachment);
}

}  // namespace vandorelle::providers::imap::store
