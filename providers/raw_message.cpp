/*
 * Works on a message as plain text, line by line or by search, without a MIME parser.
 * with_header_end is meant to run before parsing and may return a new buffer, so offsets taken
 * afterwards count from that buffer. attached_message takes such an offset and returns a view into
 * the bytes it was given, not a copy.
 */
#include "providers/raw_message.hpp"

#include <string>

namespace vandorelle::providers::raw_message {
namespace {

std::string_view text_of(std::span<const std::uint8_t> raw) {
  return {reinterpret_cast<const char*>(raw.data()), raw.size()};
}

// "Name:" with a name of printable ASCII; white space may precede the colon.
bool is_field(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] > ' ' && line[i] < 127 && line[i] != ':') ++i;
  if (i == 0) return false;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i < line.size() && line[i] == ':';
}

}  // namespace

std::optional<std::vector<std::uint8_t>> with_header_end(std::span<const std::uint8_t> raw) {
  std::string_view s = text_of(raw);
  std::string_view line_end = "\r\n";
  for (std::size_t pos = 0; pos < s.size();) {
    std::size_t nl = s.find('\n', pos);
    std::size_t next = nl == std::string_view::npos ? s.size() : nl + 1;
    std::string_view line = s.substr(pos, next - pos);
    std::string_view content = line.substr(0, line.find_first_of("\r\n"));
    if (content.empty()) return std::nullopt;  // the blank line is there
    // A continuation needs a field before it, so an indented first line does not count as a
    // header.
    bool header = is_field(content) || (pos > 0 && (content[0] == ' ' || content[0] == '\t'));
    if (!header) {
      if (pos == 0) return std::nullopt;
      std::vector<std::uint8_t> out(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(pos));
      out.insert(out.end(), line_end.begin(), line_end.end());
      out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.end());
      return out;
    }
    // Kept so that an inserted blank line ends like the field before it: "A: b\nhello" becomes "A:
    // b\n\nhello".
    line_end = line.ends_with("\r\n") ? "\r\n" : "\n";
    pos = next;
  }
  return std::nullopt;
}

std::span<const std::uint8_t> attached_message(std::span<const std::uint8_t> raw, std::size_t start,
                                               std::optional<std::string_view> boundary) {
  if (start >= raw.size()) return {};
  std::string_view s = text_of(raw);
  std::size_t end = s.size();
  if (boundary) {
    std::string delimiter = "\n--" + std::string(*boundary);
    for (std::size_t at = s.find(delimiter, start); at != std::string_view::npos; at = s.find(delimiter, at + 1)) {
      std::string_view after = s.substr(at + delimiter.size());
      // The boundary has to end here. With the boundary "b", a line "--bc" is no delimiter and the
      // search goes on.
      if (after.empty() || after.starts_with("--") || after.find_first_of(" \t\r\n") == 0) {
        // The line break before the delimiter is not part of the message. Testing at > start keeps
        // end from falling before start, which would make the length wrap.
        end = at > start && s[at - 1] == '\r' ? at - 1 : at;
        break;
      }
    }
  }
  return raw.subspan(start, end - start);
}

}  // namespace vandorelle::providers::raw_message
