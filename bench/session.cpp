#include "bench/session.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include "bench/support/process_memory.hpp"
#include "bench/support/x_input.hpp"
#include "tests/support/process.hpp"

namespace vandorelle::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto start = Clock::now();
  while (!done()) {
    if (Clock::now() - start > limit) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The index of the selected row in the page the program last rendered.
std::optional<int> selected_row(const fs::path& dump) {
  static const std::regex selected(R"re(class="conv-row selected"[^>]*data-arg="(\d+)")re");
  const std::string page = testing::slurp(dump);
  std::smatch match;
  if (!std::regex_search(page, match, selected)) return std::nullopt;
  return std::stoi(match[1]);
}

// Opens conversations as the user does, on the list column (right of the
// sidebar): the first by a click, the next ones by moving the focus to the
// next row and pressing Return, as a click would.
class Reader {
 public:
  Reader(XInput& input, fs::path dump) : input_(input), dump_(std::move(dump)) {}

  // Clicks down the list column until a row is selected.
  bool click_first_row() {
    for (int y = 20; y < 400; y += 12) {
      if (click_at(y)) return true;
    }
    return false;
  }

  // Opens the next `count` rows. A list redrawn under the focused row takes
  // the focus away: the row under the first row's place is clicked instead.
  bool open_rows(int count) {
    for (int i = 0, misses = 0; i < count; ++i) {
      if (open_next()) {
        misses = 0;
      } else if (++misses == 3 || !click_at(first_row_y_)) {
        fmt::print("row {} did not open (selected: {})\n", row_ + 1, selected_row(dump_).value_or(-1));
        return false;
      }
    }
    return true;
  }

 private:
  static constexpr int kListMiddle = 64 + 160;

  bool click_at(int y) {
    const auto before = selected_row(dump_);
    input_.click(kListMiddle, y);
    if (!wait_until([&] { return selected_row(dump_).has_value() && selected_row(dump_) != before; }, 1s)) {
      return false;
    }
    first_row_y_ = y;
    row_ = *selected_row(dump_);
    return true;
  }

  bool open_next() {
    input_.key("Tab");
    input_.key("Return");
    const int next = row_ + 1;
    auto opened = [&] { return selected_row(dump_) == next; };
    // A press can reach the page before the focus has moved: press again once.
    if (!wait_until(opened, 5s)) input_.key("Return");
    if (!wait_until(opened, 10s)) return false;
    row_ = next;
    return true;
  }

  XInput& input_;
  fs::path dump_;
  int first_row_y_ = 0;
  int row_ = 0;
};

struct Sample {
  double main_rss, main_pss, web_rss, web_pss;
};

Sample print_memory(pid_t program, const std::string& when) {
  std::this_thread::sleep_for(2s);  // the page settles (collections, decoded images released)
  const pid_t web = find_in_tree(program, "WebKitWebProces");
  const Sample s{rss_mb(program), pss_mb(program), rss_mb(web), pss_mb(web)};
  fmt::print("{:>20}: main RSS {:6.1f} MB PSS {:6.1f} MB; web process RSS {:6.1f} MB PSS {:6.1f} MB\n", when,
             s.main_rss, s.main_pss, s.web_rss, s.web_pss);
  fmt::print("{:>20}  main: {}; web process: {}\n", "", resident_by_kind(program), resident_by_kind(web));
  std::fflush(stdout);
  return s;
}

void print_growth(const Sample& from, const Sample& to, int conversations) {
  auto pct = [](double a, double b) { return a > 0 ? (b / a - 1) * 100 : 0; };
  fmt::print("growth from 50 to {} opened: main RSS {:+.1f} % PSS {:+.1f} %; web process RSS {:+.1f} % PSS {:+.1f} % "
             "(target within 10 %)\n",
             conversations, pct(from.main_rss, to.main_rss), pct(from.main_pss, to.main_pss),
             pct(from.web_rss, to.web_rss), pct(from.web_pss, to.web_pss));
}

// Opens the conversations after the first, printing the memory after the
// first, the 50th and the last; 0 when all opened.
int open_in_turn(pid_t pid, Reader& reader, int conversations) {
  print_memory(pid, "1 opened");
  constexpr int first = 50;
  conversations = std::max(conversations, first);
  if (!reader.open_rows(first - 1)) return 1;
  const Sample early = print_memory(pid, fmt::format("{} opened", first));
  const auto start = Clock::now();
  if (!reader.open_rows(conversations - first)) return 1;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  print_growth(early, print_memory(pid, fmt::format("{} opened", conversations)), conversations);
  fmt::print("{} conversations opened in {:.1f} s\n", conversations - first, seconds);
  return 0;
}

}  // namespace

int run_session(const std::string& program, const fs::path& dump, const std::string& newest_sender,
                int conversations) {
  const pid_t pid = testing::spawn({program}, "/dev/null", testing::Stderr::Inherited);
  if (pid <= 0) return 1;
  int status = 1;
  XInput input;
  if (!input.ok()) {
    fmt::print("no X display with XTEST\n");
  } else if (!wait_until([&] { return testing::slurp(dump).find(newest_sender) != std::string::npos; }, 180s)) {
    fmt::print("the list was not drawn\n");
  } else {
    std::this_thread::sleep_for(10s);  // the start-up's own effects (back-fill, pruning) end first
    if (Reader reader(input, dump); reader.click_first_row()) {
      status = open_in_turn(pid, reader, conversations);
    } else {
      fmt::print("no row found under the pointer\n");
    }
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return status;
}

}  // namespace vandorelle::bench
