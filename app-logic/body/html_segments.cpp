#include <string>

#include "app-logic/body/html_render.hpp"
#include "app-logic/body/html_strip.hpp"
#include "app-logic/body/segments.hpp"
#include "app-logic/body/utf8.hpp"
#include "html/bounds.hpp"

namespace vandorelle::app_logic::body {

namespace {

// A longer body is cut, with a line saying so: a text of millions of
// characters brings the page showing it to a halt.
constexpr std::size_t kMaxChars = 200'000;

// Table borders are drawn with these; they go with the spaces around them.
bool is_blank_run_char(char32_t c) { return c == ' ' || c == '\t' || (c >= 0x2500 && c <= 0x257F); }

// One line: runs of blanks and box drawing to one space, and no trailing
// white space where the line ends.
void tidy_line(std::string_view line, bool line_ends, std::string& out) {
  std::string collapsed;
  for (std::size_t pos = 0; pos < line.size();) {
    const auto d = utf8::decode(line, pos);
    if (!is_blank_run_char(d.code_point)) {
      collapsed.append(line.substr(pos, d.length));
      pos += d.length;
      continue;
    }
    collapsed += ' ';
    while (pos < line.size() && is_blank_run_char(utf8::decode(line, pos).code_point)) {
      pos += utf8::decode(line, pos).length;
    }
  }
  out += line_ends ? utf8::trim_end(collapsed) : std::string_view(collapsed);
}

// At most one empty line between paragraphs.
std::string limit_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t run = 0;
  for (const char c : text) {
    run = c == '\n' ? run + 1 : 0;
    if (run <= 2) out += c;
  }
  return out;
}

// The last line of a segment goes on in the next segment (a link) on the
// same display line: its trailing space separates words and stays, unless
// the body ends there.
std::string tidy_text(std::string_view text, bool last_segment) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t begin = 0;;) {
    const std::size_t nl = text.find('\n', begin);
    const std::size_t line_end = nl == std::string_view::npos ? text.size() : nl;
    tidy_line(text.substr(begin, line_end - begin), nl != std::string_view::npos || last_segment, out);
    if (nl == std::string_view::npos) break;
    out += '\n';
    begin = nl + 1;
  }
  return limit_newlines(out);
}

void tidy(std::vector<Segment>& segments) {
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (!segments[i].link) segments[i].text = tidy_text(segments[i].text, i + 1 == segments.size());
  }
  if (!segments.empty() && !segments.front().link) {
    segments.front().text = std::string(utf8::trim_start(segments.front().text));
  }
  if (!segments.empty() && !segments.back().link) {
    segments.back().text = std::string(utf8::trim_end(segments.back().text));
  }
  normalize(segments);
}

std::size_t char_count(const std::vector<Segment>& segments) {
  std::size_t n = 0;
  for (const auto& s : segments) n += utf8::count(s.text);
  return n;
}

std::vector<Segment> shorten(std::vector<Segment> segments, bool cut) {
  if (!cut && char_count(segments) <= kMaxChars) return segments;
  std::vector<Segment> out;
  for (auto& s : truncate_segments(segments, kMaxChars)) push_segment(out, s.text, std::move(s.link));
  push_segment(out, "\n\n" + std::string(html::kShortenedNotice), std::nullopt);
  return out;
}

}  // namespace

std::vector<Segment> html_to_segments(std::string_view html) {
  bool cut = false;
  std::optional<std::vector<Segment>> rendered;
  if (html::fit(html).within) rendered = render_html(html, cut);
  // Four bytes per character at most: enough text for the cut below.
  std::vector<Segment> segments = rendered ? std::move(*rendered) : strip_tags(html, 4 * kMaxChars, cut);
  tidy(segments);
  return shorten(std::move(segments), cut);
}

}  // namespace vandorelle::app_logic::body
