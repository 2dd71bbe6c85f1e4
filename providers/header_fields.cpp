/*
 * Turns raw header values into the fields of a mail message, giving a fallback value where a field
 * is absent or cannot be read. Sender, recipients, subject and identity first try a quick reading
 * of plain values; when that declines by returning nothing, the value goes to the matching
 * function in by_gmime. An answer that is merely empty counts as an answer and does not go on to
 * GMime. header_message ties the readers together, passing each one the raw value that its lookup
 * callback finds.
 */
#include "providers/header_fields.hpp"

#include <algorithm>
#include <iterator>
#include <optional>

#include "core/text.hpp"
#include "core/text_marks.hpp"
#include "providers/gmime_ptr.hpp"
#include "providers/mail_date.hpp"
#include "providers/mime_text.hpp"
#include "providers/parse.hpp"
#include "providers/plain_addresses.hpp"

namespace vandorelle::providers::parse::fields {
namespace {

// A null name or address becomes an empty optional first, since a string_view must not be built
// from a null pointer. The result is empty when addr_to_email rejects the pair, and callers then
// skip the entry or use the placeholder.
std::optional<EmailAddress> mailbox_to_email(InternetAddress* ia) {
  const char* name = internet_address_get_name(ia);
  const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia));
  return addr_to_email(name ? std::optional<std::string_view>(name) : std::nullopt,
                       addr ? std::optional<std::string_view>(addr) : std::nullopt);
}

// Mailboxes in order, groups flattened.
void flatten(InternetAddressList* list, std::vector<InternetAddress*>& out) {
  // The pointers collected are borrowed from the list, so the list must outlive every use of out.
  for (int i = 0; i < internet_address_list_length(list); ++i) {
    InternetAddress* ia = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_GROUP(ia)) {
      flatten(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(ia)), out);
    } else {
      out.push_back(ia);
    }
  }
}

// Splits an address-list header at its top-level commas; a group
// ("name: a, b;") stays one element.
std::vector<std::string> split_address_list(std::string_view value) {
  std::vector<std::string> out;
  std::string current;
  bool quoted = false, in_group = false;
  int angle = 0, paren = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // Inside quotes or a comment, commas, colons and angle brackets are plain characters. Only one
    // of the two states can be active, because neither can start within the other.
    if (quoted || paren > 0) {
      // A backslash takes the next character along unread, so an escaped quote does not end the
      // string.
      if (c == '\\' && i + 1 < value.size()) {
        current += c;
        c = value[++i];
      } else if (quoted && c == '"') {
        quoted = false;
      } else if (!quoted && c == '(') {
        ++paren;
      } else if (!quoted && c == ')') {
        --paren;
      }
      current += c;
      continue;
    }
    if (c == '"') quoted = true;
    else if (c == '(') ++paren;
    else if (c == '<') ++angle;
    else if (c == '>' && angle > 0) --angle;
    else if (c == ':' && angle == 0) in_group = true;
    else if (c == ';' && angle == 0) in_group = false;
    if (c == ',' && angle == 0 && !in_group) {
      out.push_back(std::move(current));
      current.clear();
      continue;
    }
    current += c;
  }
  // Only a blank last element is dropped. Blank ones before a comma are kept, because sender must
  // see that the first mailbox is blank.
  if (!core::text::trim(current).empty()) out.push_back(std::move(current));
  return out;
}

std::optional<EmailAddress> plain_to_email(const plain::Mailbox& m) {
  return addr_to_email(m.name ? std::optional<std::string_view>(*m.name) : std::nullopt, m.address);
}

}  // namespace

namespace by_gmime {

EmailAddress sender(const char* from) {
  EmailAddress placeholder{std::string(kPlaceholderSender), std::nullopt};
  if (!from) return placeholder;
  init_gmime();
  GText unfolded(g_mime_utils_header_unfold(from));
  // Only the first address counts: a mailbox, or else the first member of
  // the first group that has any. A blank first mailbox is not skipped
  // (the address parser would silently drop it), so it is looked at alone.
  for (const std::string& element : split_address_list(unfolded.get())) {
    GPtr<InternetAddressList> list(internet_address_list_parse(nullptr, element.c_str()));
    if (!list || internet_address_list_length(list.get()) == 0) return placeholder;
    InternetAddress* first = internet_address_list_get_address(list.get(), 0);
    if (!INTERNET_ADDRESS_IS_GROUP(first)) return mailbox_to_email(first).value_or(placeholder);
    std::vector<InternetAddress*> members;
    flatten(list.get(), members);
    if (!members.empty()) return mailbox_to_email(members.front()).value_or(placeholder);
  }
  return placeholder;
}

std::vector<EmailAddress> recipients(const char* value) {
  std::vector<EmailAddress> out;
  if (!value) return out;
  init_gmime();
  GPtr<InternetAddressList> list(internet_address_list_parse(nullptr, value));
  if (!list) return out;
  std::vector<InternetAddress*> all;
  flatten(list.get(), all);
  // The pointers in all still belong to list, which therefore has to live until this loop is done.
  for (InternetAddress* ia : all) {
    if (auto e = mailbox_to_email(ia)) out.push_back(std::move(*e));
  }
  return out;
}

}  // namespace by_gmime

EmailAddress sender(const char* from) {
  // No value means the plain reader declined and GMime must decide; an empty vector means it
  // understood the field and found no mailbox, which gives the placeholder.
  auto plain = from ? plain::mailboxes(from) : std::nullopt;
  if (!plain) return by_gmime::sender(from);
  EmailAddress placeholder{std::string(kPlaceholderSender), std::nullopt};
  return plain->empty() ? placeholder : plain_to_email(plain->front()).value_or(placeholder);
}

std::vector<EmailAddress> recipients(const char* value) {
  auto plain = value ? plain::mailboxes(value) : std::nullopt;
  if (!plain) return by_gmime::recipients(value);
  std::vector<EmailAddress> out;
  out.reserve(plain->size());
  for (const auto& m : *plain) {
    if (auto e = plain_to_email(m)) out.push_back(std::move(*e));
  }
  return out;
}

// The value returned is the one read back from the text form, not the one first parsed, so a
// message just received and the same message loaded later agree on the date.
core::DateTime date(const char* value) {
  if (!value) return core::DateTime::from_unix(0);
  auto date = parse_mail_date(value);
  if (!date) return core::DateTime::from_unix(0);
  // The moment must survive the RFC 3339 form it is stored in.
  auto back = core::DateTime::parse_rfc3339(date->to_rfc3339());
  return back ? *back : core::DateTime::from_unix(0);
}

std::string unfolded(const char* raw) {
  if (!raw) return {};
  // GText releases GMime's buffer on return, so the text is copied into a string.
  GText value(g_mime_utils_header_unfold(raw));
  return value ? std::string(value.get()) : std::string();
}

// A mark position equal to the size means none was found, and trimming is enough. Otherwise
// controls are folded into spaces before marks are dropped, so words parted by a line break do not
// run together, and trimming comes last because folding can leave a space at either end.
std::string one_line(std::string_view decoded) {
  if (core::text::first_unsafe_mark(decoded) == decoded.size()) return std::string(core::text::trim(decoded));
  return std::string(core::text::trim(core::text::without_unsafe_marks(mime::fold_controls(decoded))));
}

namespace {

// A value of printable ASCII and line ends alone, without an encoded word,
// reads as itself without its line ends and the spaces around it; nothing
// for any other, which goes through the decoders.
std::optional<std::string> plain_subject(std::string_view value) {
  // Tabs fail this test too, so a subject folded with a tab goes to the decoders.
  bool printable = std::ranges::all_of(value, [](char c) { return (c >= ' ' && c <= '~') || c == '\r' || c == '\n'; });
  if (!printable || value.find("=?") != std::string_view::npos) return std::nullopt;
  std::string text;
  text.reserve(value.size());
  // Only the line ends go and the space that began the continuation stays: "Hello\r\n world"
  // becomes "Hello world".
  std::ranges::copy_if(value, std::back_inserter(text), [](char c) { return c != '\r' && c != '\n'; });
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, first);
  return text;
}

}  // namespace

namespace by_gmime {

std::string subject(const char* value) {
  if (!value) return {};
  init_gmime();
  // one_line has to run after decoding, because an encoded word can itself contain line breaks or
  // controls.
  return one_line(mime::decode_header_text(unfolded(value)));
}

}  // namespace by_gmime

std::string subject(const char* value) {
  if (!value) return {};
  // This tests whether there is an answer, not whether it has text, so a blank subject returns an
  // empty string here.
  if (auto plain = plain_subject(value)) return std::move(*plain);
  return by_gmime::subject(value);
}

namespace {

// Deliberately narrower than the atoms mail allows: an id with another character, such as "!", is
// left to GMime. The dot is missing because is_plain_dot_atom checks it separately.
bool is_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '+' || c == '=' || c == '$';
}

// Words of the characters above joined by single dots.
bool is_plain_dot_atom(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.' || text.find("..") != std::string_view::npos) {
    return false;
  }
  return std::ranges::all_of(text, [](char c) { return c == '.' || is_id_char(c); });
}

// A value that is only "<local@domain>" of plain dot-atoms, with blanks
// around it, is that id as GMime's reader gives it; nothing for any other.
std::optional<std::string> plain_message_id(std::string_view value) {
  const std::size_t first = value.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::nullopt;
  // For " <a@b> " first is 1 and the last non-blank is at 5, so 5 + 1 - 1 = 5 characters remain,
  // and dropping the brackets leaves "a@b".
  value = value.substr(first, value.find_last_not_of(" \t\r\n") + 1 - first);
  if (value.size() < 2 || value.front() != '<' || value.back() != '>') return std::nullopt;
  const std::string_view id = value.substr(1, value.size() - 2);
  // A second "@" would fall into the domain part and fail its check, so an accepted id has exactly
  // one.
  const std::size_t at = id.find('@');
  if (at == std::string_view::npos || !is_plain_dot_atom(id.substr(0, at)) || !is_plain_dot_atom(id.substr(at + 1))) {
    return std::nullopt;
  }
  return std::string(id);
}

}  // namespace

namespace by_gmime {

std::optional<std::string> message_id(const char* value) {
  init_gmime();
  GText id(g_mime_utils_decode_message_id(value));
  // An empty id counts as none, so that identity falls back to the hash instead of giving
  // unrelated messages the same empty id.
  if (id && *id.get()) return std::string(id.get());
  return std::nullopt;
}

}  // namespace by_gmime

// The hash depends on exactly which bytes raw covers: the header block alone and the whole message
// give different ids for the same mail. Code that fetches a body later must therefore keep the id
// already stored.
std::string identity(const char* message_id, std::span<const std::uint8_t> raw) {
  if (message_id) {
    if (auto id = plain_message_id(message_id)) return std::move(*id);
    if (auto id = by_gmime::message_id(message_id)) return std::move(*id);
  }
  return hash_identity(raw);
}

bool is_token_char(char c) {
  // Bytes above ASCII fail whether char is signed or not: as negative values they fail the first
  // comparison, as large ones the second.
  return c > ' ' && c < 127 && std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

// Parameters are cut off and the letter case is kept: " text / HTML ; charset=utf-8" gives
// "text/HTML". A second slash ends up in the subtype, where it is no token character, and so leads
// to the fallback.
std::string content_type(const char* raw) {
  static constexpr std::string_view kFallback = "application/octet-stream";
  if (!raw) return std::string(kFallback);
  std::string_view value = raw;
  value = core::text::trim(value.substr(0, value.find(';')));
  auto is_token = [](std::string_view t) { return !t.empty() && std::ranges::all_of(t, is_token_char); };
  auto slash = value.find('/');
  if (slash == std::string_view::npos) {
    return is_token(value) ? std::string(value) : std::string(kFallback);
  }
  std::string_view type = core::text::trim(value.substr(0, slash));
  std::string_view subtype = core::text::trim(value.substr(slash + 1));
  if (!is_token(type) || !is_token(subtype)) return std::string(kFallback);
  return std::string(type) + "/" + std::string(subtype);
}

bool is_html_type(const char* raw) {
  if (!raw) return false;
  std::string ct = content_type(raw);
  auto slash = ct.find('/');
  // Only the subtype counts, compared whole and without case: "text/HTML" matches, while
  // "application/xhtml+xml" and a bare "html" do not.
  return slash != std::string::npos && core::text::ascii_lower(ct.substr(slash + 1)) == "html";
}

core::model::Message header_message(const std::function<const char*(const char*)>& last,
                                    std::span<const std::uint8_t> raw, const core::Uuid& account_id,
                                    const std::string& folder, bool is_trash) {
  core::model::Message m;
  m.id = identity(last("Message-ID"), raw);
  m.from = sender(last("From"));
  m.to = recipients(last("To"));
  m.cc = recipients(last("Cc"));
  m.date = date(last("Date"));
  m.subject = subject(last("Subject"));
  m.folder = folder;
  m.account_id = account_id;
  m.is_trashed = is_trash;
  // These two are fixed values, not read from the header, so a caller that knows the real state
  // must set them afterwards.
  m.from_me = false;
  m.seen = true;
  return m;
}

}  // namespace vandorelle::providers::parse::fields
