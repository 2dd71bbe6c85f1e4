#include "providers/parse.hpp"

#include <gmime/gmime.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "core/text.hpp"
#include "providers/html_text.hpp"
#include "providers/mail_date.hpp"
#include "providers/mime_params.hpp"
#include "providers/mime_text.hpp"
#include "providers/raw_message.hpp"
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

std::string unfolded(const char* raw) {
  GString_ value(g_mime_utils_header_unfold(raw));
  return value ? std::string(value.get()) : std::string();
}

// A one-line text: a subject or file name must not carry line breaks or
// other control characters into the views and the store.
std::string one_line(std::string_view decoded) {
  return std::string(core::text::trim(mime::fold_controls(decoded)));
}

std::string subject_of(GMimeObject* object) {
  const char* raw = last_header(object, "Subject");
  if (!raw) return {};
  return one_line(mime::decode_header_text(unfolded(raw)));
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

// The part's decoded contents converted to UTF-8 from its charset; bytes the
// charset cannot explain become U+FFFD. NUL bytes survive.
std::string text_of(GMimeObject* part) {
  std::vector<std::uint8_t> raw = decoded_content(GMIME_PART(part));
  const char* charset = g_mime_text_part_get_charset(GMIME_TEXT_PART(part));
  return mime::to_utf8(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()),
                       charset ? charset : "");
}

// Base64 is decoded here: the parser's decoder drops a final quantum that
// lacks its padding.
std::vector<std::uint8_t> decoded_content(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (!content) return {};
  GPtr<GMimeStream> out(g_mime_stream_mem_new());
  if (g_mime_data_wrapper_get_encoding(content) != GMIME_CONTENT_ENCODING_BASE64) {
    g_mime_data_wrapper_write_to_stream(content, out.get());
    return stream_bytes(out.get());
  }
  GMimeStream* encoded = g_mime_data_wrapper_get_stream(content);
  g_mime_stream_reset(encoded);
  g_mime_stream_write_to_stream(encoded, out.get());
  auto bytes = stream_bytes(out.get());
  return mime::decode_base64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The attached message's own bytes, line ends and header order as sent.
std::vector<std::uint8_t> message_bytes(GMimeMessagePart* part, std::span<const std::uint8_t> raw,
                                        const char* boundary) {
  GMimeMessage* inner = g_mime_message_part_get_message(part);
  if (!inner) return {};
  GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(inner));
  if (g_mime_header_list_get_count(headers) == 0) return {};
  gint64 start = g_mime_header_get_offset(g_mime_header_list_get_header_at(headers, 0));
  if (start < 0) return {};
  auto bytes = raw_message::attached_message(raw, static_cast<std::size_t>(start),
                                             boundary ? std::optional<std::string_view>(boundary) : std::nullopt);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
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

// The disposition's file name, else the type's name parameter.
std::string attachment_name(GMimeObject* part) {
  std::optional<std::string> name;
  if (const char* disposition = last_header(part, "Content-Disposition")) {
    name = mime::parameter(unfolded(disposition), "filename");
  }
  if (!name) {
    if (const char* type = last_header(part, "Content-Type")) name = mime::parameter(unfolded(type), "name");
  }
  std::string shown = name ? one_line(*name) : std::string();
  return shown.empty() ? std::string("attachment") : shown;
}

// Walks the MIME tree and sorts leaves into the first text body, the first
// HTML body and the attachments, in document order.
class BodyWalker {
 public:
  GMimeObject* text_part = nullptr;
  GMimeObject* html_part = nullptr;
  struct Attached {
    GMimeObject* part;
    const char* boundary;  // of the enclosing multipart, if any
  };
  std::vector<Attached> attachments;

  void walk(GMimeObject* object, const char* boundary = nullptr) {
    if (GMIME_IS_MULTIPART(object)) {
      GMimeMultipart* mp = GMIME_MULTIPART(object);
      const char* inner = g_mime_multipart_get_boundary(mp);
      for (int i = 0; i < g_mime_multipart_get_count(mp); ++i) walk(g_mime_multipart_get_part(mp, i), inner);
      return;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
      attachments.push_back({object, boundary});
      return;
    }
    if (!GMIME_IS_PART(object)) return;
    leaf(object, boundary);
  }

 private:
  void leaf(GMimeObject* part, const char* boundary) {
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
    attachments.push_back({part, boundary});
  }
};

core::model::Attachment describe(GMimeObject* part, const std::vector<std::uint8_t>& payload) {
  return core::model::Attachment{attachment_name(part), content_type_of(part), payload.size()};
}

std::vector<std::uint8_t> payload_of(const BodyWalker::Attached& attached, std::span<const std::uint8_t> raw) {
  GMimeObject* part = attached.part;
  if (GMIME_IS_MESSAGE_PART(part)) return message_bytes(GMIME_MESSAGE_PART(part), raw, attached.boundary);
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
  // Offsets the parser reports are into the bytes it parsed.
  auto mended = raw_message::with_header_end(raw);
  std::span<const std::uint8_t> parsed = mended ? std::span<const std::uint8_t>(*mended) : raw;
  auto gm = construct(parsed);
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
  for (const auto& attached : walker.attachments) {
    out.payloads.push_back(payload_of(attached, parsed));
    m.attachments.push_back(describe(attached.part, out.payloads.back()));
  }
  m.folder = folder;
  m.account_id = account_id;
  m.is_trashed = is_trash;
  m.from_me = false;
  m.seen = true;
  return out;
}

}  // namespace vandorelle::providers::parse
