#include <string>

#include "app-logic/body/html_bounds.hpp"
#include "app-logic/body/html_render.hpp"
#include "app-logic/body/html_strip.hpp"
#include "app-logic/body/segments.hpp"
#include "app-logic/body/utf8.hpp"

namespace vandorelle::app_logic::body {

namespace {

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

}  // namespace

std::vector<Segment> html_to_segments(std::string_view html) {
  std::vector<Segment> segments;
  std::optional<std::vector<RenderedLine>> lines;
  if (within_limits(html)) lines = render_html(html);
  if (lines) {
    for (auto& line : *lines) {
      for (auto& fragment : line) push_segment(segments, fragment.text, std::move(fragment.link));
      push_segment(segments, "\n", std::nullopt);
    }
  } else {
    push_segment(segments, strip_tags(html), std::nullopt);
  }
  tidy(segments);
  return segments;
}

}  // namespace vandorelle::app_logic::body
