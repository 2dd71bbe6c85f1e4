// Times turning message bodies into display segments: a 200 KB
// newsletter-style HTML body (nested layout tables, inline styles, linked
// images, conditional comments) and a 1 MB plain-text body with URLs. Then
// the worst bodies for memory, within the HTML reader's bounds and beyond
// them: the peak resident memory and the time of one conversion each (and
// the part of it the HTML reader's parse takes), in a child process of its
// own with its address space capped, so that a shape that would take
// gigabytes ends that child instead of the machine.

#include <fmt/core.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app-logic/body/segments.hpp"
#include "html/bounds.hpp"
#include "html/parse.hpp"

namespace {

using vandorelle::app_logic::body::html_to_segments;
using vandorelle::app_logic::body::plain_to_segments;
using vandorelle::app_logic::body::Segment;

// Odd, so that the sorted element at `kRuns / 2` (index 7 of 15) is the true median.
constexpr int kRuns = 15;

std::string newsletter(std::size_t target_bytes) {
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Weekly</title><style>"
      "body{margin:0;padding:0}.btn{background:#0a6;color:#fff}td{font-family:Arial}</style></head>"
      "<body><center><table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\">";
  // Only whole stories are added, so the body passes the target by less than one story, plus the
  // footer. The index goes into the links, image names and headlines, which makes each story's
  // addresses distinct.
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

// Mixes a quoted line, addresses with and without a scheme, a mail address, a time that looks a
// little like one, and multi-byte characters. As in `newsletter`, the last block may run past the
// target.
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

// Converts the same body `kRuns` times and prints the medians of wall and CPU time, each sorted on
// its own, so the two may come from different runs.
template <class Convert>
void run(const char* name, const std::string& body, Convert convert) {
  std::vector<double> wall;
  std::vector<double> cpu;
  std::size_t segments = 0;
  for (int r = 0; r < kRuns; ++r) {
    const double cpu_start = thread_cpu_ms();
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Segment> result = convert(body);
    // Both clocks are read while `result` is still alive, so freeing the segments is not part of
    // the figures.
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

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  // Reserving the full size avoids regrowth, which would leave larger buffers behind in the
  // process that is about to be measured.
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// A link whose target of `target_bytes` spans `lines` lines.
std::string wrapped_link(std::size_t target_bytes, std::size_t lines) {
  return "<p><a href=\"https://x.org/" + std::string(target_bytes, 'a') + "\">" + repeat("word<br>", lines) +
         "</a></p>";
}

// The kB figure of a line of /proc/self/status, in MB.
double status_mb(std::string_view key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    // `stod` skips the blanks after the key and stops at the unit, so "VmRSS:  2048 kB" gives 2.0.
    // A key that isn't found gives 0.
    if (line.starts_with(key)) return std::stod(line.substr(key.size())) / 1024.0;
  }
  return 0;
}

// 3 GiB. The cast comes before the shift because 3 << 30 doesn't fit in a 32-bit int.
constexpr rlim_t kAddressSpace = rlim_t{3} << 30;
constexpr unsigned kSeconds = 120;

struct Figures {
  double peak_mb;
  double ms;
  double cpu_ms;
  double parse_cpu_ms;  // of that, what the HTML reader's parse alone takes
  double held_mb;  // text and targets of the segments, each segment counted in full
  std::size_t segments;
};

// One conversion in this (child) process: the peak resident memory it added
// (the high-water mark reset just before) and its time.
Figures measure(const std::string& html) {
  const double before = status_mb("VmRSS:");
  // Writing 5 sets the high-water mark back to the current resident size; otherwise `VmHWM` would
  // still show the peak of building the body. The temporary stream closes here, so the reset
  // happens before the conversion starts.
  std::ofstream("/proc/self/clear_refs") << "5";
  const double cpu_start = thread_cpu_ms();
  const auto start = std::chrono::steady_clock::now();
  const std::vector<Segment> segments = html_to_segments(html);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // The initializers run from left to right, so the peak is read while the segments are still held
  // and before the separate parse below can raise it.
  Figures f{status_mb("VmHWM:") - before, ms, thread_cpu_ms() - cpu_start, 0, 0, segments.size()};
  // A target counts once for each segment that has it, even if the memory is shared: 1,000
  // segments with a 1,000,000-byte target add about 954 MB.
  for (const auto& s : segments) f.held_mb += static_cast<double>(s.text.size() + (s.link ? s.link->size() : 0));
  f.held_mb /= 1024.0 * 1024.0;
  // A body beyond the bounds isn't parsed separately, and its parse figure stays 0.
  if (vandorelle::html::fit(html).within) {
    const double parse_start = thread_cpu_ms();
    vandorelle::html::Parse().run(html);
    f.parse_cpu_ms = thread_cpu_ms() - parse_start;
  }
  return f;
}

// Forks a child that builds, converts and measures one body and sends its finished table row
// through a pipe. The parent prints that row, or how the child ended if no row came. Each body
// thus starts from the parent's memory, untouched by the bodies before it.
void worst(const char* name, const std::function<std::string()>& make) {
  int fds[2];
  if (pipe(fds) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    // Built before the cap and the alarm are set, so the time limit covers only the measuring. The
    // body's memory still counts towards the address space.
    const std::string html = make();
    const rlimit cap{kAddressSpace, kAddressSpace};
    setrlimit(RLIMIT_AS, &cap);
    // The child installs no handler, so SIGALRM ends it; the parent recognises a timeout by that
    // signal.
    alarm(kSeconds);
    const Figures f = measure(html);
    const char* within = vandorelle::html::fit(html).within ? "yes" : "no";
    // The column widths match the header printed by `worst_cases`. The row is far shorter than the
    // parent's 256-byte buffer and goes out in one write, so a single read takes it whole.
    const std::string line = fmt::format("{:>9} {:>7} {:>8.1f} {:>8.0f} {:>8.0f} {:>8.0f} {:>9} {:>8.2f}", html.size(),
                                         within, f.peak_mb, f.ms, f.cpu_ms, f.parse_cpu_ms, f.segments, f.held_mb);
    (void)!write(fds[1], line.data(), line.size());
    // `_exit` skips the flush of standard output, whose buffer the child inherited; a normal exit
    // could print the parent's pending lines a second time.
    _exit(0);
  }
  // The parent must give up its own write end, or the read below would wait forever when the child
  // dies without writing.
  close(fds[1]);
  std::string line(256, '\0');
  // Blocks until the row arrives or the child's end closes the pipe, which gives 0.
  const ssize_t n = read(fds[0], line.data(), line.size());
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (n > 0) {
    line.resize(static_cast<std::size_t>(n));
  } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
    line = fmt::format("   did not end within {} s", kSeconds);
  } else {
    // The shift turns the cap back into 3; `status` is the raw wait status, not an exit code.
    line = fmt::format("   failed: more than {} GB (status {})", kAddressSpace >> 30, status);
  }
  fmt::print("{:<44} {}\n", name, line);
}

void worst_cases() {
  // The default limits set the sizes of the "to the byte bound" bodies, so these follow a change
  // of the bound.
  const vandorelle::html::Limits limits;
  fmt::print("\n{:<44} {:>9} {:>7} {:>8} {:>8} {:>8} {:>8} {:>9} {:>8}\n", "worst bodies", "bytes", "within",
             "peak MB", "wall ms", "CPU ms", "parse ms", "segments", "held MB");
  worst("1 MB link target over 1,000 <br>", [] { return wrapped_link(1'000'000, 1'000); });
  worst("4 MB link target over 99,000 <br>", [] { return wrapped_link(4'000'000, 99'000); });
  worst("4 MB link target over 200,000 <br> (beyond)", [] { return wrapped_link(4'000'000, 200'000); });
  // Many targets rather than one long one: each link takes 1,035 bytes, about 5.2 MB in all.
  worst("1 KB link targets, 5,000 links of 2 lines", [] {
    return repeat("<a href=\"https://x.org/" + std::string(1'000, 'a') + "\">a<br>b</a>", 5'000);
  });
  // The 16 bytes leave room for the opening tag, and 5 is the length of "word ". With a bound of
  // 1,016 bytes this would give 200 words and a body of 1,003 bytes.
  worst("words to the byte bound", [&] { return "<p>" + repeat("word ", (limits.max_bytes - 16) / 5); });
  worst("<pre> lines to the byte bound", [&] { return "<pre>" + repeat("x\n", (limits.max_bytes - 16) / 2); });
  worst("<pre> newlines to the byte bound", [&] { return "<pre>" + std::string(limits.max_bytes - 16, '\n'); });
  // The margin is 1,000 here because 64 opening quote tags take 768 bytes and `<pre>` 5 more; the
  // link in the next case brings that to 798.
  worst("<pre> lines in 64 quotes to the byte bound", [&] {
    return repeat("<blockquote>", 64) + "<pre>" + repeat("x\n", (limits.max_bytes - 1'000) / 2);
  });
  worst("<pre> lines of a link in 64 quotes", [&] {
    return repeat("<blockquote>", 64) + "<a href=\"https://x.org/\"><pre>" +
           repeat("x\n", (limits.max_bytes - 1'000) / 2);
  });
  worst("newsletter to the tag bound", [] { return newsletter(2'500'000); });
}

}  // namespace

int main() {
  run("html", newsletter(200 * 1024), [](const std::string& b) { return html_to_segments(b); });
  run("plain", plain_text(1024 * 1024), [](const std::string& b) { return plain_to_segments(b); });
  worst_cases();
  return 0;
}
