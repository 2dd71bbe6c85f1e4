#include "providers/parse.hpp"

#include <gmime/gmime.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "core/text.hpp"
#include "providers/html_text.hpp"
#include "providers/mail_date.hpp"
#include "providers/siphash.hpp"

namespace vandorelle::providers::parse {
namespace {

struct Unref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, Unref>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GString_ = std::unique_ptr<char, GFree>;

void init_gmime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

GPtr<GMimeMessage> construct(std::span<const std::uint8_t> raw) {
  GPtr<GMimeStream> stream(
      g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(raw.data()), raw.size()));
  GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  return GPtr<GMimeMessage>(g_mime_parser_construct_message(parser.get(), nullptr));
}

// The raw value of the last occurrence of a header among the object's own headers.
const char* last_header(GMimeObject* object, const char* name) {
  GMimeHeaderList* list = g_mime_object_get_header_list(object);
  for (int i = g_mime_header_list_get_count(list) - 1; i >= 0; --i) {
    GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
    if (g_ascii_strcasecmp(g_mime_header_get_name(header), name) == 0) {
      return g_mime_header_get_raw_value(header);
    }
  }
  return nullptr;
}

std::optional<EmailAddress> mailbox_to_email(InternetAddress* ia) {
  const char* name = internet_address_get_name(ia);
  const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia));
  return addr_to_email(name ? std::optional<std::string_view>(name) : std::nullopt,
                       addr ? std::optional<std::string_view>(addr) : std::nullopt);
}

GPtr<InternetAddressList> address_header(GMimeObject* object, const char* name) {
  const char* raw = last_header(object, name);
  if (!raw) return nullptr;
  return GPtr<InternetAddressList>(internet_address_list_parse(nullptr, raw));
}

// Mailboxes in order, groups flattened.
void flatten(InternetAddressList* list, std::vector<InternetAddress*>& out) {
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
    if (quoted || paren > 0) {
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
  if (!core::text::trim(current).empty()) out.push_back(std::move(current));
  return out;
}

EmailAddress sender(GMimeObject* object) {
  EmailAddress placeholder{std::string(kPlaceholderSender), std::nullopt};
  const char* raw = last_header(object, "From");
  if (!raw) return placeholder;
  GString_ unfolded(g_mime_utils_header_unfold(raw));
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

std::vector<EmailAddress> recipients(GMimeObject* object, const char* name) {
  std::vector<EmailAddress> out;
  auto list = address_header(object, name);
  if (!list) return out;
  std::vector<InternetAddress*> all;
  flatten(list.get(), all);
  for (InternetAddress* ia : all) {
    if (auto e = mailbox_to_email(ia)) out.push_back(std::move(*e));
  }
  return out;
}

core::DateTime date_of(GMimeObject* object) {
  const char* raw = last_header(object, "Date");
  if (!raw) return core::DateTime::from_unix(0);
  auto date = parse_mail_date(raw);
  if (!date) return core::DateTime::from_unix(0);
  // The moment must survive the RFC 3339 form it is stored in.
  auto back = core::DateTime::parse_rfc3339(date->to_rfc3339());
  return back ? *back : core::DateTime::from_unix(0);
}

std::string subject_of(GMimeObject* object) {
  const char* raw = last_header(object, "Subject");
  if (!raw) return {};
  GString_ unfolded(g_mime_utils_header_unfold(raw));
  GString_ decoded(g_mime_utils_header_decode_text(nullptr, unfolded.get()));
  return decoded ? std::string(core::text::trim(decoded.get())) : std::string();
}

std::string identity(GMimeObject* object, std::span<const std::uint8_t> raw) {
  if (const char* value = last_header(object, "Message-ID")) {
    GString_ id(g_mime_utils_decode_message_id(value));
    if (id && *id.get()) return id.get();
  }
  return hash_identity(raw);
}

std::vector<std::uint8_t> stream_bytes(GMimeStream* stream) {
  GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
  return std::vector<std::uint8_t>(array->data, array->data + array->len);
}

std::vector<std::uint8_t> decoded_content(GMimePart* part);

// Valid UTF-8 (NUL bytes allowed) is kept as it is; anything else is repaired.
std::string utf8_or_repaired(std::string s) {
  bool valid = true;
  for (std::size_t start = 0; start <= s.size() && valid;) {
    std::size_t nul = s.find('\0', start);
    std::size_t end = nul == std::string::npos ? s.size() : nul;
    valid = g_utf8_validate(s.data() + start, static_cast<gssize>(end - start), nullptr);
    start = end + 1;
  }
  if (valid) return s;
  GString_ repaired(g_utf8_make_valid(s.data(), static_cast<gssize>(s.size())));
  return repaired.get();
}

// The part's decoded contents converted to UTF-8 from its charset; bytes the
// charset cannot explain become U+FFFD. NUL bytes survive.
std::string text_of(GMimeObject* part) {
  std::vector<std::uint8_t> raw = decoded_content(GMIME_PART(part));
  if (raw.empty()) return {};
  const char* charset = g_mime_text_part_get_charset(GMIME_TEXT_PART(part));
  const auto* data = reinterpret_cast<const gchar*>(raw.data());
  auto len = static_cast<gssize>(raw.size());
  if (charset && g_ascii_strcasecmp(charset, "utf-8") != 0 && g_ascii_strcasecmp(charset, "us-ascii") != 0) {
    const char* iconv_name = g_mime_charset_iconv_name(charset);
    gsize written = 0;
    GString_ converted(g_convert_with_fallback(data, len, "UTF-8", iconv_name, "\xEF\xBF\xBD", nullptr,
                                               &written, nullptr));
    if (converted) return std::string(converted.get(), written);
  }
  return utf8_or_repaired(std::string(raw.begin(), raw.end()));
}

std::vector<std::uint8_t> decoded_content(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (!content) return {};
  GPtr<GMimeStream> out(g_mime_stream_mem_new());
  g_mime_data_wrapper_write_to_stream(content, out.get());
  return stream_bytes(out.get());
}

std::vector<std::uint8_t> message_bytes(GMimeMessagePart* part) {
  GMimeMessage* inner = g_mime_message_part_get_message(part);
  if (!inner) return {};
  GPtr<GMimeStream> out(g_mime_stream_mem_new());
  g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, out.get());
  return stream_bytes(out.get());
}

// "type/subtype" (or the type alone) from the part's own last Content-Type.
std::string content_type_of(GMimeObject* part) {
  static constexpr std::string_view kFallback = "application/octet-stream";
  const char* raw = last_header(part, "Content-Type");
  if (!raw) return std::string(kFallback);
  std::string_view value = raw;
  value = core::text::trim(value.substr(0, value.find(';')));
  auto is_token = [](std::string_view t) {
    if (t.empty()) return false;
    for (char c : t) {
      if (c <= ' ' || c >= 127 || std::string_view("()<>@,;:\\\"/[]?=").find(c) != std::string_view::npos)
        return false;
    }
    return true;
  };
  auto slash = value.find('/');
  if (slash == std::string_view::npos) {
    return is_token(value) ? std::string(value) : std::string(kFallback);
  }
  std::string_view type = core::text::trim(value.substr(0, slash));
  std::string_view subtype = core::text::trim(value.substr(slash + 1));
  if (!is_token(type) || !is_token(subtype)) return std::string(kFallback);
  return std::string(type) + "/" + std::string(subtype);
}

bool has_html_content_type(GMimeObject* part) {
  const char* raw = last_header(part, "Content-Type");
  if (!raw) return false;
  std::string ct = content_type_of(part);
  auto slash = ct.find('/');
  return slash != std::string::npos && core::text::ascii_lower(ct.substr(slash + 1)) == "html";
}

std::string attachment_name(GMimeObject* part) {
  const char* name = nullptr;
  if (GMIME_IS_PART(part)) {
    name = g_mime_part_get_filename(GMIME_PART(part));
  } else {
    name = g_mime_object_get_content_disposition_parameter(part, "filename");
    if (!name) name = g_mime_object_get_content_type_parameter(part, "name");
  }
  return name && *name ? std::string(name) : std::string("attachment");
}

// Walks the MIME tree and sorts leaves into the first text body, the first
// HTML body and the attachments, in document order.
class BodyWalker {
 public:
  GMimeObject* text_part = nullptr;
  GMimeObject* html_part = nullptr;
  std::vector<GMimeObject*> attachments;

  void walk(GMimeObject* object) {
    if (GMIME_IS_MULTIPART(object)) {
      GMimeMultipart* mp = GMIME_MULTIPART(object);
      for (int i = 0; i < g_mime_multipart_get_count(mp); ++i) walk(g_mime_multipart_get_part(mp, i));
      return;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
      attachments.push_back(object);
      return;
    }
    if (!GMIME_IS_PART(object)) return;
    leaf(object);
  }

 private:
  void leaf(GMimeObject* part) {
    const char* disposition = g_mime_object_get_disposition(part);
    bool is_attachment = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
    GMimeContentType* ct = g_mime_object_get_content_type(part);
    bool text = GMIME_IS_TEXT_PART(part) && g_mime_content_type_is_type(ct, "text", "plain");
    bool html = GMIME_IS_TEXT_PART(part) && g_mime_content_type_is_type(ct, "text", "html");
    if (!is_attachment && text) {
      if (!text_part) text_part = part;
      return;  // further inline text parts are body parts, not attachments
    }
    if (!is_attachment && html) {
      if (!html_part) html_part = part;
      return;
    }
    attachments.push_back(part);
  }
};

core::model::Attachment describe(GMimeObject* part, const std::vector<std::uint8_t>& payload) {
  return core::model::Attachment{attachment_name(part), content_type_of(part), payload.size()};
}

std::vector<std::uint8_t> payload_of(GMimeObject* part) {
  if (GMIME_IS_MESSAGE_PART(part)) return message_bytes(GMIME_MESSAGE_PART(part));
  if (GMIME_IS_TEXT_PART(part)) {
    std::string text = text_of(part);
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }
  if (GMIME_IS_PART(part)) return decoded_content(GMIME_PART(part));
  return {};
}

}  // namespace

std::optional<EmailAddress> addr_to_email(std::optional<std::string_view> name,
                                          std::optional<std::string_view> address) {
  if (!address) return std::nullopt;
  std::string_view addr = core::text::trim(*address);
  if (addr.empty()) return std::nullopt;
  std::optional<std::string> display;
  if (name) {
    std::string_view n = core::text::trim(*name);
    if (!n.empty()) display = std::string(n);
  }
  return EmailAddress{std::string(addr), std::move(display)};
}

std::string hash_identity(std::span<const std::uint8_t> raw) {
  return "hash:" + hex16(siphash13_len_prefixed(raw));
}

std::optional<ParsedMessage> parse_message_full(std::span<const std::uint8_t> raw, const core::Uuid& account_id,
                                                const std::string& folder, bool is_trash) {
  init_gmime();
  auto gm = construct(raw);
  if (!gm) return std::nullopt;
  GMimeObject* top = GMIME_OBJECT(gm.get());

  ParsedMessage out;
  Message& m = out.message;
  m.id = identity(top, raw);
  m.from = sender(top);
  m.to = recipients(top, "To");
  m.cc = recipients(top, "Cc");
  m.date = date_of(top);
  m.subject = subject_of(top);

  BodyWalker walker;
  if (GMimeObject* body = g_mime_message_get_mime_part(gm.get())) walker.walk(body);
  if (walker.text_part) {
    m.body_text = text_of(walker.text_part);
  } else if (walker.html_part) {
    m.body_text = html_to_text(text_of(walker.html_part));
  }
  if (walker.html_part && has_html_content_type(walker.html_part)) m.body_html = text_of(walker.html_part);
  for (GMimeObject* part : walker.attachments) {
    out.payloads.push_back(payload_of(part));
    m.attachments.push_back(describe(part, out.payloads.back()));
  }
  m.folder = folder;
  m.account_id = account_id;
  m.is_trashed = is_trash;
  m.from_me = false;
  m.seen = true;
  return out;
}

}  // namespace vandorelle::providers::parse
