// Sizes and times of the bounded HTML reader: real-shaped newsletters of
// growing size (nested layout tables, inline styles, many links, conditional
// comments) against the bounds, and the worst shapes that stay within the
// bounds, each through the three readers (text, bubble segments, sanitiser).

#include <fmt/core.h>

#include <chrono>
#include <string>
#include <vector>

#include "app-logic/sanitizer/sanitize.hpp"
#include "app-logic/body/segments.hpp"
#include "html/bounds.hpp"
#include "html/scan.hpp"
#include "providers/html_text.hpp"

namespace {

using namespace vandorelle;

// Reserves the exact final length first, so the multi-megabyte inputs are built without
// reallocating; n = 0 gives an empty string.
std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// One story block as newsletter builders write it: an outer row holding a
// nested table per story, with an image link, a headline, a paragraph with
// inline links and formatting, a two-column link row and a button.
std::string story(int i) {
  // Every {0} takes the same story number. The text goes through fmt, so a literal brace added
  // here would have to be doubled. The block closes everything it opens, so nesting does not
  // deepen as stories follow one another: outside the two conditional comments it has 27 start
  // tags and 26 end tags, the odd one being the void <img>.
  return fmt::format(
      "<tr><td align=\"center\" valign=\"top\" style=\"padding:16px 24px;background-color:#ffffff\">"
      "<!--[if mso]><table role=\"presentation\" width=\"600\"><tr><td><![endif]-->"
      "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" "
      "style=\"max-width:600px\"><tr><td class=\"img\" style=\"padding:0 0 8px\">"
      "<a href=\"https://news.example.com/r/{0}?utm_source=mail&amp;utm_medium=email\" target=\"_blank\">"
      "<img src=\"https://cdn.example.com/i/{0}.jpg\" width=\"552\" alt=\"Story {0}\" "
      "style=\"display:block;border:0;width:100%\"></a></td></tr>"
      "<tr><td style=\"font-family:Arial,sans-serif;font-size:20px;line-height:26px;color:#222\">"
      "<h2 style=\"margin:0\"><a href=\"https://news.example.com/s/{0}\" style=\"color:#222;text-decoration:none\">"
      "Headline {0}: caf&eacute; prices &amp; the weather</a></h2></td></tr>"
      "<tr><td style=\"font-family:Arial,sans-serif;font-size:15px;line-height:22px;color:#444\">"
      "<p style=\"margin:0 0 12px\">Lorem ipsum dolor sit amet, <b>consectetur</b> adipiscing elit, "
      "<span style=\"color:#0a6\">sed do eiusmod</span> tempor incididunt ut labore. Ut enim ad minim veniam, "
      "<a href=\"https://news.example.com/a/{0}\" style=\"color:#0a6\">quis nostrud</a> exercitation.</p>"
      "<table role=\"presentation\" width=\"100%\"><tr>"
      "<td width=\"50%\" style=\"padding:4px\"><a href=\"https://news.example.com/l/{0}/1\">Related one</a></td>"
      "<td width=\"50%\" style=\"padding:4px\"><a href=\"https://news.example.com/l/{0}/2\">Related two</a></td>"
      "</tr></table>"
      "<table role=\"presentation\" cellpadding=\"0\" cellspacing=\"0\"><tr><td bgcolor=\"#00aa66\" "
      "style=\"border-radius:4px\"><a href=\"https://news.example.com/read/{0}\" "
      "style=\"display:inline-block;padding:10px 18px;color:#fff;font-weight:bold;text-decoration:none\">"
      "Read more &rarr;</a></td></tr></table></td></tr></table>"
      "<!--[if mso]></td></tr></table><![endif]--></td></tr>\n",
      i);
}

std::string newsletter(std::size_t target_bytes) {
  // Plain concatenation, not fmt: the braces of the style rules would be read as replacement
  // fields.
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Weekly</title><style>"
      "body{margin:0;padding:0}.img img{max-width:100%}@media (max-width:600px){.img{padding:0}}</style></head>"
      "<body style=\"margin:0\"><center><table role=\"presentation\" width=\"100%\" cellpadding=\"0\" "
      "cellspacing=\"0\" border=\"0\" bgcolor=\"#f0f0f0\">";
  // The size is checked before each story, so the result passes the target by less than one story
  // plus the footer. That is why the tables print the real byte count beside the nominal size.
  for (int i = 0; html.size() < target_bytes; ++i) html += story(i);
  html += "</table><p style=\"font-size:11px;color:#888\">You receive this because you subscribed. "
          "<a href=\"https://news.example.com/unsubscribe\">Unsubscribe</a></p></center></body></html>";
  return html;
}

// Totals over a whole document, except max_attributes, which is the largest count on a single
// start tag; the fields can be held against the limits printed first.
struct Shape {
  std::size_t start_tags = 0, end_tags = 0, attributes = 0, max_attributes = 0;
};

Shape shape_of(std::string_view html) {
  Shape s;
  // The parameter is also called html, but C++ ignores variables when it looks up a name before
  // ::, so html::scan still finds the namespace. Tokens other than start and end tags are not
  // counted.
  html::scan(html, [&](const html::Token& t) {
    if (t.kind == html::TokenKind::StartTag) {
      ++s.start_tags;
      s.attributes += t.attributes;
      s.max_attributes = std::max(s.max_attributes, t.attributes);
    } else if (t.kind == html::TokenKind::EndTag) {
      ++s.end_tags;
    }
    return true;
  });
  return s;
}

template <class F>
double ms(F f) {
  // A single run on the steady clock, with no warm-up or averaging, so small inputs give noisy
  // figures.
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void times(const std::string& name, const std::string& html) {
  const double fit_ms = ms([&] { (void)html::fit(html); });
  // A second, untimed call fetches the verdict, because the timed one throws its result away. The
  // three readers below each start again from the same raw markup.
  const bool within = html::fit(html).within;
  const double text_ms = ms([&] { (void)providers::html_to_text(html); });
  const double seg_ms = ms([&] { (void)app_logic::body::html_to_segments(html); });
  const double san_ms = ms([&] { (void)app_logic::sanitizer::sanitize_email_html(html); });
  fmt::print("{:<34} {:>9} {:>7} {:>9} {:>9} {:>9} {:>9}\n", name, html.size(), within ? "yes" : "no", fit_ms,
             text_ms, seg_ms, san_ms);
}

}  // namespace

int main() {
  // The default limits also size several of the worst shapes below, so those inputs move along
  // when a bound changes.
  const html::Limits limits;
  fmt::print("bounds: {} bytes, {} tags, depth {}, depth work {}, {} attributes/tag, {} attributes, {} hidden tags\n\n",
             limits.max_bytes, limits.max_tags, limits.max_depth, limits.max_depth_work,
             limits.max_attributes_per_tag, limits.max_attributes, limits.max_hidden_tags);
  fmt::print("{:<10} {:>9} {:>10} {:>9} {:>11} {:>9}\n", "newsletter", "bytes", "start tags", "end tags",
             "attributes", "attr/tag");
  for (const std::size_t size : {250'000u, 1'000'000u, 5'000'000u}) {
    const std::string html = newsletter(size);
    const Shape s = shape_of(html);
    fmt::print("{:<10} {:>9} {:>10} {:>9} {:>11} {:>9}\n", fmt::format("{} KB", size / 1000), html.size(),
               s.start_tags, s.end_tags, s.attributes, s.max_attributes);
  }
  fmt::print("\n{:<34} {:>9} {:>7} {:>9} {:>9} {:>9} {:>9}\n", "input (ms)", "bytes", "within", "pre-scan",
             "text", "segments", "sanitise");
  for (const std::size_t size : {250'000u, 1'000'000u, 5'000'000u}) {
    times(fmt::format("newsletter {} KB", size / 1000), newsletter(size));
  }
  // Numbered names keep the attributes distinct: an HTML parser drops a repeated name on the same
  // tag, which is what the rows built from " a" exercise instead.
  std::string attrs;
  for (std::size_t i = 0; i < limits.max_attributes_per_tag; ++i) attrs += fmt::format(" a{}", i);
  // The depth at which a full allowance of tags, each charged that depth, would use up the work
  // bound. With made-up limits of 1,000,000 work and 10,000 tags it is 100. The row using it then
  // has 100 spans and 1,000,000 / 101 - 100 = 9,800 end tags, which stays under the tag bound. The
  // divisor is deep + 1 because a stray </p> makes an empty paragraph one level further down.
  const std::size_t deep = limits.max_depth_work / limits.max_tags;
  // The small subtractions leave headroom under a bound. In the flat row each <p> closes the one
  // before it, so depth does not grow. In the re-opened row the </div> leaves b, i and u unclosed,
  // so HTML parsing opens them again inside each later <div>; two written tags plus three
  // re-opened ones explain the division by 5. The odd comment openings all end at once by HTML
  // rules, and a <title> inside <svg> is not plain text, so the <div> tags after them are real
  // markup.
  const std::string worst[][2] = {
      {"flat <p>x at the tag bound", repeat("<p>x", limits.max_tags - 10)},
      {fmt::format("<span>x{} then </p> to the work bound", deep),
       repeat("<span>", deep) + repeat("</p>", limits.max_depth_work / (deep + 1) - deep)},
      {"<span> to the depth bound", repeat("<span>", limits.max_depth - 10) + "x"},
      {"widest tags to the attribute bound",
       repeat("<p" + attrs + ">", limits.max_attributes / limits.max_attributes_per_tag - 1)},
      {"re-opened formatting", "<div>" + repeat("<b id=1><i id=2><u id=3>", 1) + "</div>" +
                                   repeat("<div>x</div>", (limits.max_tags - 20) / 5)},
      {"1,500 list items with open <b>", "<ul>" + repeat("<li><b>item <a href=\"https://x.org/\">link</a></li>\n", 1'500) + "</ul>"},
      {"100,000 <div> after <!-->", "<!-->" + repeat("<div>", 100'000)},
      {"100,000 <div> after <!--->", "<!--->" + repeat("<div>", 100'000)},
      {"100,000 <div> after <!-- a --!>", "<!-- a --!>" + repeat("<div>", 100'000)},
      {"<!--><p and 100,000 attributes", "<!--><p" + repeat(" a", 100'000) + ">x"},
      {"100,000 <div> after <svg><title>", "<svg><title>" + repeat("<div>", 100'000)},
      {"100,000 nested <div>", repeat("<div>", 100'000) + "x"},
      {"<p> with 100,000 attributes", "<p" + repeat(" a", 100'000) + ">x"},
      {"18 MB of markup", repeat("<p>word <a href=\"https://x.org/\">link</a></p>", 18'000'000 / 40)},
  };
  // All inputs exist before the first timing, so building them costs memory but does not count in
  // the figures.
  for (const auto& [name, html] : worst) times(name, html);
}
