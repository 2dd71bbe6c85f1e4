/*
 * Turns the raw bytes of a fetched message into a ParsedMessage. parse_message_full first has an
 * unterminated header block closed, parses the result with GMime and fills the header fields from
 * raw header values. BodyWalker then picks the body parts and lists the attachments, and
 * payload_of produces the bytes of each attachment: cut from the parsed bytes for an attached
 * message, decoded otherwise. The pointers held in the walker belong to the GMime message, which
 * must stay alive until the last payload is built.
 */
#include "providers/parse.hpp"

#include <gmime/gmime.h>

#include <algorithm>
#include <cstring>

#include "core/text.hpp"
#include "providers/gmime_ptr.hpp"
#include "providers/header_fields.hpp"
#include "providers/html_text.hpp"
#include "providers/mime_params.hpp"
#include "providers/mime_text.hpp"
#include "providers/raw_message.hpp"
#include "providers/siphash.hpp"

namespace vandorelle::providers::parse {
namespace {

GPtr<GMimeMessage> construct(std::span<const std::uint8_t> raw) {
  GPtr<GMimeStream> stream(
      g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(raw.data()), raw.size()));
  GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  return GPtr<GMimeMessage>(g_mime_parser_construct_message(parser.get(), nullptr));
}

// The raw value of the last occurrence of a header among the object's own headers.
const char* last_header(GMimeObject* object, const char* name) {
  // The value returned belongs to the header, so it must not be used once the object is gone. Null
  // means there is no such header.
  GMimeHeaderList* list = g_mime_object_get_header_list(object);
  for (int i = g_mime_header_list_get_count(list) - 1; i >= 0; --i) {
    GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
    if (g_ascii_strcasecmp(g_mime_header_get_name(header), name) == 0) {
      return g_mime_header_get_raw_value(header);
    }
  }
  return nullptr;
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
  // The wrapper's stream still holds the encoded text. It is rewound because an HTML part can be
  // read twice, for body_text and for body_html, and the second read would otherwise start where
  // the first one ended.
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
  // The first header marks where the message begins. Without one, or without a known offset for
  // it, the payload is empty, though the message is still listed as an attachment.
  if (g_mime_header_list_get_count(headers) == 0) return {};
  gint64 start = g_mime_header_get_offset(g_mime_header_list_get_header_at(headers, 0));
  if (start < 0) return {};
  auto bytes = raw_message::attached_message(raw, static_cast<std::size_t>(start),
                                             boundary ? std::optional<std::string_view>(boundary) : std::nullopt);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The disposition's file name, else the type's name parameter.
std::string attachment_name(GMimeObject* part) {
  std::optional<std::string> name;
  if (const char* disposition = last_header(part, "Content-Disposition")) {
    name = mime::parameter(fields::unfolded(disposition), "filename");
  }
  if (!name) {
    if (const char* type = last_header(part, "Content-Type")) name = mime::parameter(fields::unfolded(type), "name");
  }
  std::string shown = name ? fields::one_line(*name) : std::string();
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

  // Recurses through nested multiparts and hands each child the boundary of its closest multipart,
  // since that delimiter is what ends an attached message. An attached message is not entered, so
  // its text never becomes the outer body.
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
  // A body candidate needs to be a GMimeTextPart of subtype plain or html. Text of another
  // subtype, such as text/calendar, becomes an attachment, and so does a plain or HTML part whose
  // disposition is "attachment"; inline or no disposition makes no difference.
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
  return core::model::Attachment{attachment_name(part), fields::content_type(last_header(part, "Content-Type")),
                               payload.size()};
}

std::vector<std::uint8_t> payload_of(const BodyWalker::Attached& attached, std::span<const std::uint8_t> raw) {
  GMimeObject* part = attached.part;
  if (GMIME_IS_MESSAGE_PART(part)) return message_bytes(GMIME_MESSAGE_PART(part), raw, attached.boundary);
  // GMimeTextPart derives from GMimePart, so this test must come before the one below, or text
  // would miss its conversion to UTF-8. The size reported for a text attachment is that of its
  // UTF-8 form: a Latin-1 é sent as one byte counts as two.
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
    std::string n = fields::one_line(*name);
    if (!n.empty()) display = std::move(n);
  }
  return EmailAddress{std::string(addr), std::move(display)};
}

constexpr std::string_view kHashPrefix = "hash:";

std::string hash_identity(std::span<const std::uint8_t> raw) {
  return std::string(kHashPrefix) + hex16(siphash13_len_prefixed(raw));
}

// Looks at the prefix alone; the digits after it are not checked.
bool is_hash_identity(std::string_view id) { return id.starts_with(kHashPrefix); }

std::optional<ParsedMessage> parse_message_full(std::span<const std::uint8_t> raw, const core::Uuid& account_id,
                                                const std::string& folder, bool is_trash) {
  init_gmime();
  // Offsets the parser reports are into the bytes it parsed.
  auto mended = raw_message::with_header_end(raw);
  // This is only a view, so mended has to live until the payloads have been cut.
  std::span<const std::uint8_t> parsed = mended ? std::span<const std::uint8_t>(*mended) : raw;
  auto gm = construct(parsed);
  if (!gm) return std::nullopt;
  GMimeObject* top = GMIME_OBJECT(gm.get());

  ParsedMessage out;
  // Headers are looked up in the parsed message, but header_message gets the bytes as they came,
  // without an inserted blank line.
  out.message = fields::header_message([top](const char* name) { return last_header(top, name); }, raw, account_id,
                                       folder, is_trash);
  Message& m = out.message;
  BodyWalker walker;
  if (GMimeObject* body = g_mime_message_get_mime_part(gm.get())) walker.walk(body);
  // Plain text wins over HTML wherever the two stand in the message, even when the plain part is
  // empty. HTML is reduced to text only when there is no plain part.
  if (walker.text_part) {
    m.body_text = text_of(walker.text_part);
  } else if (walker.html_part) {
    m.body_text = html_to_text(text_of(walker.html_part));
  }
  // The part was chosen by the type GMime parsed, but its markup is kept only if the last raw
  // Content-Type header also passes is_html_type. body_text above does not depend on that.
  if (walker.html_part && fields::is_html_type(last_header(walker.html_part, "Content-Type"))) m.body_html = text_of(walker.html_part);
  for (const auto& attached : walker.attachments) {
    // The offsets fit parsed, not raw: an inserted CRLF moves what follows by two bytes, so
    // cutting from raw would start an attached message two bytes late.
    out.payloads.push_back(payload_of(attached, parsed));
    // The payload is pushed first because describe reads its size. One push to each list per
    // attachment keeps the two parallel.
    m.attachments.push_back(describe(attached.part, out.payloads.back()));
  }
  return out;
}

}  // namespace vandorelle::providers::parse
