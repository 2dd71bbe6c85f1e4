// Times turning message bodies into display segments: a 200 KB
// newsletter-style HTML body (nested layout tables, inline styles, linked
// images, conditional comments) and a 1 MB plain-text body with URLs.

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "app-logic/body/segments.hpp"

namespace {

using vandorelle::app_logic::body::html_to_segments;
using vandorelle::app_logic::body::plain_to_segments;
using vandorelle::app_logic::body::Segment;

constexpr int kRuns = 15;

std::string newsletter(std::size_t target_bytes) {
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Weekly</title><style>"
      "body{margin:0;padding:0}.btn{background:#0a6;color:#fff}td{font-family:Arial}</style></head>"
      "<body><center><table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\">";
  for (int i = 0; html.size() < target_bytes; ++i) {
    html += fmt::format(
        "<tr><td align=\"center\" style=\"padding:12px 24px;background-color:#ffffff\">"
        "<!--[if mso]><table width=\"600\"><tr><td><![endif]-->"
        "<table role=\"presentation\" width=\"100%\" style=\"max-width:600px\"><tr>"
        "<td class=\"img\" style=\"padding:0 0 8px\"><a href=\"https://news.example.com/r/{0}?utm_source=mail\">"
        "<img src=\"https://cdn.example.com/i/{0}.jpg\" width=\"560\" alt=\"Story {0}\" style=\"display:block\"></a></td>"
        "</tr><tr><td style=\"font-size:20px;line-height:26px;color:#222\"><h2 style=\"margin:0\">Headline "
        "number {0}: caf&eacute; prices &amp; the weather</h2></td></tr><tr><td style=\"font-size:15px\">"
        "<p style=\"margin:0 0 12px\">Lorem ipsum dolor sit amet, <b>consectetur</b> adipiscing elit, sed do "
        "eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
        "<a href=\"https://news.example.com/a/{0}\">exercitation ullamco</a> laboris nisi ut aliquip.</p>"
        "<ul><li>First point</li><li>Second point with <i>emphasis</i></li></ul>"
        "<a class=\"btn\" href=\"https://news.example.com/read/{0}\" style=\"padding:8px 16px\">Read more "
        "&rarr;</a></td></tr></table><!--[if mso]></td></tr></table><![endif]--></td></tr>",
        i);
  }
  html +=
      "</table><p style=\"font-size:11px\">You receive this because you subscribed. <a "
      "href=\"https://news.example.com/unsubscribe\">Unsubscribe</a></p></center></body></html>";
  return html;
}

std::string plain_text(std::size_t target_bytes) {
  std::string text;
  for (int i = 0; text.size() < target_bytes; ++i) {
    text += fmt::format(
        "> On Monday, someone wrote: see https://example.org/thread/{}?page=2 (or mail anna@example.org).\n"
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit: 10:30 at the caf\u00e9, example.com.\n"
        "Gr\u00fc\u00dfe, \u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8, and a list: a, b, c.\n\n",
        i);
  }
  return text;
}

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

template <class Convert>
void run(const char* name, const std::string& body, Convert convert) {
  std::vector<double> wall;
  std::vector<double> cpu;
  std::size_t segments = 0;
  for (int r = 0; r < kRuns; ++r) {
    const double cpu_start = thread_cpu_ms();
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Segment> result = convert(body);
    const auto end = std::chrono::steady_clock::now();
    cpu.push_back(thread_cpu_ms() - cpu_start);
    wall.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    segments = result.size();
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  fmt::print("{:<6} {:>8} bytes -> {:>6} segments: {:.2f} ms wall, {:.2f} ms CPU (medians of {})\n", name,
             body.size(), segments, wall[kRuns / 2], cpu[kRuns / 2], kRuns);
}

}  // namespace

int main() {
  run("html", newsletter(200 * 1024), [](const std::string& b) { return html_to_segments(b); });
  run("plain", plain_text(1024 * 1024), [](const std::string& b) { return plain_to_segments(b); });
  return 0;
}
