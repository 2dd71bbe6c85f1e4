/*
 * Parses raw message text with GMime and hands back plain strings and part pointers for tests to
 * compare. The constructor keeps a copy of the raw text beside the parsed message, because header
 * order is read from the text while values and parts come from GMime. Part pointers from `parts()`
 * go to `decoded_content` or `text_of`. They are borrowed from the message, so the ParsedMessage
 * must outlive them.
 */
#include "mailer/tests/gmime_view.hpp"

#include <algorithm>
#include <mutex>
#include <string_view>

namespace vandorelle::mailer::testing {

ParsedMessage::ParsedMessage(const std::string& raw) : raw_(raw) {
  static std::once_flag once;
  // GMime has to be initialised before its first use, and several messages may be parsed in one
  // process.
  std::call_once(once, [] { g_mime_init(); });
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  message_.reset(g_mime_parser_construct_message(parser, nullptr));
  g_object_unref(parser);
  g_object_unref(stream);
}

std::vector<std::string> header_names(GMimeObject* object) {
  std::vector<std::string> names;
  GMimeHeaderList* list = g_mime_object_get_header_list(object);
  for (int i = 0; i < g_mime_header_list_get_count(list); ++i) {
    names.emplace_back(g_mime_header_get_name(g_mime_header_list_get_header_at(list, i)));
  }
  return names;
}

std::string header(GMimeObject* object, const char* name) {
  const char* v = g_mime_object_get_header(object, name);
  return v ? v : "";
}

std::vector<std::string> ParsedMessage::header_names() const {
  std::vector<std::string> names;
  std::string_view rest = raw_;
  // The header block ends at the first empty line. Inside the loop `line` is therefore never
  // empty, which `front()` relies on.
  while (!rest.empty() && !rest.starts_with("\r\n")) {
    auto line = rest.substr(0, rest.find("\r\n"));
    if (line.front() != ' ' && line.front() != '\t') names.emplace_back(line.substr(0, line.find(':')));
    // The last line may lack its CRLF, and then size + 2 would run past the end.
    rest.remove_prefix(std::min(rest.size(), line.size() + 2));
  }
  return names;
}

std::string ParsedMessage::header(const char* name) const {
  auto value = testing::header(GMIME_OBJECT(message_.get()), name);
  // An empty value on the message also leads to the body part, where the Content-* headers are
  // found.
  return value.empty() ? testing::header(g_mime_message_get_mime_part(message_.get()), name) : value;
}

std::vector<GMimeObject*> ParsedMessage::parts() const {
  GMimeObject* body = g_mime_message_get_mime_part(message_.get());
  if (!GMIME_IS_MULTIPART(body)) return {body};
  std::vector<GMimeObject*> out;
  auto* mp = GMIME_MULTIPART(body);
  for (int i = 0; i < g_mime_multipart_get_count(mp); ++i) out.push_back(g_mime_multipart_get_part(mp, i));
  return out;
}

std::string decoded_content(GMimeObject* part) {
  GMimeDataWrapper* wrapper = g_mime_part_get_content(GMIME_PART(part));
  GMimeStream* out = g_mime_stream_mem_new();
  g_mime_data_wrapper_write_to_stream(wrapper, out);
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
  // The bytes belong to the stream, so they are copied before it is released.
  std::string result(reinterpret_cast<const char*>(bytes->data), bytes->len);
  g_object_unref(out);
  return result;
}

std::string text_of(GMimeObject* part) {
  char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

}  // namespace vandorelle::mailer::testing
