// Render, diff and apply of a conversation list of 2,000 rows in the real
// engine, styled by the program's stylesheet: (a) no change, (b) one row
// changed, (c) all rows replaced. With the
// program's views: the whole window on a state of 2,000 conversations, one of
// 500 messages: (d) opening that conversation, (e) loading 10 older messages,
// (f) one keystroke in its composer.
// Run: build/<dir>/bench/bench_render [rounds] (starts Xvfb when there is no display)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/ui/diff.hpp"
#include "app/ui/memo.hpp"
#include "app/ui/runtime.hpp"
#include "app/ui/stylesheet.hpp"
#include "app/ui/web_shell.hpp"
#include "bench/support/display.hpp"
#include "app/tests/engine/page_call.hpp"
#ifdef VANDORELLE_BENCH_VIEWS
#include "app-logic/tests/support/fakes.hpp"
#include "app/ui/views/views.hpp"
#endif

namespace {

using namespace vandorelle::ui;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 2000;

struct Row {
  std::string key, label, stamp, preview;
  std::uint64_t version = 0;  // bumped on every change of the row
};

struct State {
  std::vector<Row> rows;
  int selected = 3;
  int generation = 0;
  std::uint64_t version = 0;  // bumped on every change of the list

  void fill() {
    ++version;
    rows.clear();
    for (int i = 0; i < kRows; ++i) {
      rows.push_back({fmt::format("g{}-{}", generation, i), fmt::format("Correspondent {} <user{}@example.org>", i, i),
                      fmt::format("{:02}:{:02}", i % 24, i % 60),
                      fmt::format("Preview of the last message in conversation {}, generation {}", i, generation)});
    }
  }
};

Node row_view(const Row& r, bool selected, int i) {
  return el("button")
      .key(r.key)
      .cls(selected ? "conv-row selected" : "conv-row")
      .on_click("open-conversation")
      .arg(std::to_string(i))
      .child(el("div").cls("conv-top").child(el("span").cls("conv-label").text(r.label)).child(
          el("span").cls("conv-stamp").text(r.stamp)))
      .child(el("div").cls("conv-preview").text(r.preview));
}

// The list and its rows are memos on their versions, as the program's list
// panel and rows are on theirs.
Node list_view(const State& state) {
  Node list = el("div").cls("panel conv-list");
  for (int i = 0; i < static_cast<int>(state.rows.size()); ++i) {
    const Row& r = state.rows[static_cast<std::size_t>(i)];
    const bool selected = i == state.selected;
    list.append(memo(r.key, std::pair{r.version, selected}, [&] { return row_view(r, selected, i); }));
  }
  return list;
}

std::vector<Node> view(const State& state) {
  Node list = memo("list", std::pair{state.version, state.selected}, [&] { return list_view(state); });
  std::vector<Node> roots;
  // The program's stylesheet lays the rows out as the window does.
  roots.push_back(memo("stylesheet", 0, [] { return el("style").text(stylesheet()); }));
  roots.push_back(el("div").cls("theme-root").attr("data-theme", "dark").child(el("div").cls("app").child(std::move(list))));
  return roots;
}

void wait_applied(WebShell& shell) {
  while (shell.patches_in_flight() > 0) g_main_context_iteration(nullptr, TRUE);
}

// Runs a function in the page and waits for its answer (a promise is awaited).
void call_in_page(WebShell& shell, const char* body) {
  bool done = false;
  vandorelle::ui::testing::start_page_call(shell.view(), body, &done);
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

// Two frames of the page go by, so that a timed step starts on a page that
// has drawn the step before it, as it has between a user's actions.
void settle(WebShell& shell) { call_in_page(shell, vandorelle::ui::testing::kTwoFrames); }

// The page's style and layout brought up to date, which the engine otherwise
// does after the patch has returned, before its next frame.
void lay_out(WebShell& shell) { call_in_page(shell, "return document.body.offsetHeight;"); }

// CPU time of this (the UI) thread, which a busy machine distorts less than
// the wall clock; the page's own work runs in the web process and shows only
// in the wall time.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Samples {
  std::vector<double> wall, laid_out, cpu;
  std::size_t ops = 0;
};

// One timed step from a settled page: `step` renders and waits until the page
// has applied the patch (the wall time), then the page lays itself out (the
// laid-out time, one more call to the page included).
template <typename Step>
void timed(WebShell& shell, Samples& into, Step&& step) {
  settle(shell);
  const auto start = Clock::now();
  const double cpu = thread_cpu_ms();
  into.ops = step();
  const auto applied = Clock::now();
  into.cpu.push_back(thread_cpu_ms() - cpu);
  lay_out(shell);
  const auto ms = [&](Clock::time_point end) { return std::chrono::duration<double, std::milli>(end - start).count(); };
  into.wall.push_back(ms(applied));
  into.laid_out.push_back(ms(Clock::now()));
}

// A shown window holding the page, loaded with the runtime's first render.
GtkWidget* show_page(WebShell& shell, Runtime& runtime) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 1000);
  gtk_container_add(GTK_CONTAINER(window), shell.widget());
  gtk_widget_show_all(window);
  shell.load(runtime.first_render());
  while (!shell.loaded()) g_main_context_iteration(nullptr, TRUE);
  return window;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void report(const char* name, const Samples& s) {
  const auto low = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  const std::string laid_out =
      s.laid_out.empty() ? "-" : fmt::format("{:8.2f} ms (min {:7.2f})", median(s.laid_out), low(s.laid_out));
  std::printf("%-34s ops %4zu  applied %8.2f ms (min %7.2f)  laid out %-26s  UI-thread CPU %6.2f ms\n", name, s.ops,
              median(s.wall), low(s.wall), laid_out.c_str(), median(s.cpu));
}

// The C++ part of (b) alone: the view of a list with one changed row and its
// diff against the view before, on the rounds' own memo table.
std::size_t view_and_diff(State& state, MemoTable& memos, int round, Samples& into) {
  const auto render = [&] {
    MemoTable::Scope scope(memos);
    auto tree = view(state);
    return tree;
  };
  const auto before = render();
  memos.end_render();
  Row& changed = state.rows[static_cast<std::size_t>((round * 53) % kRows)];
  changed.stamp = fmt::format("r{}", round);
  ++changed.version;
  ++state.version;
  const auto start = Clock::now();
  const double cpu = thread_cpu_ms();
  const auto next = render();
  const std::size_t ops = diff_children(before, next).size();
  memos.end_render();
  into.cpu.push_back(thread_cpu_ms() - cpu);
  into.wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  return ops;
}

#ifdef VANDORELLE_BENCH_VIEWS
namespace app = vandorelle::app_logic;
namespace model = vandorelle::core::model;
using app::state::Message;

constexpr std::size_t kLongThread = 500;

model::Message mail(const model::Account& account, std::string id, const std::string& peer, std::int64_t at) {
  model::Message m;
  m.id = std::move(id);
  m.from = {peer, std::nullopt};
  m.to = account.own_addresses;
  m.subject = "Subject of " + m.id;
  m.body_text = "A body of a few lines, with a link https://example.org/" + m.id + " and some more text.\nSecond line.";
  m.folder = "INBOX";
  m.account_id = account.id;
  m.date = vandorelle::core::DateTime::from_unix(at);
  m.seen = true;
  return m;
}

// 2,000 conversations, newest first; the first holds 500 messages.
std::vector<model::Conversation> mailbox(const model::Account& account) {
  std::vector<model::Conversation> all;
  for (int i = 0; i < kRows; ++i) {
    model::Conversation c;
    const std::string peer = fmt::format("peer{}@example.org", i);
    c.participants = {{peer, std::nullopt}};
    c.scope = "INBOX";
    c.account_id = account.id;
    const std::size_t count = i == 0 ? kLongThread : 1;
    for (std::size_t k = 0; k < count; ++k) {
      c.messages.push_back(mail(account, fmt::format("m{}-{}", i, k), peer,
                                1'790'000'000 - i * 3600 + static_cast<std::int64_t>(k) * 60));
    }
    all.push_back(std::move(c));
  }
  return all;
}

// Each step is the state's update followed by the render round trip, as
// the window does it.
void bench_views(int rounds) {
  auto account = app::testing::test_account("Bench", "me@example.org", model::RetentionWindow::AllTime);
  app::testing::Booted booted({account});
  auto& state = *booted.state;
  state.selected_account = 0;
  (void)state.update(Message::AccountLoaded{account.id, mailbox(account)});

  auto shell = WebShell::create();
  Runtime runtime([&] { return Root(state); }, *shell);
  GtkWidget* window = show_page(*shell, runtime);
  const auto step = [&](Message message) {
    return [&state, &runtime, &shell, message = std::move(message)]() mutable {
      (void)state.update(std::move(message));
      const std::size_t ops = runtime.render_now();
      wait_applied(*shell);
      return ops;
    };
  };
  const auto untimed = [&](Message message) { step(std::move(message))(); };

  std::printf("\nthe window's views: %d conversations, one of %zu messages; as above, with the state's update\n",
              kRows, kLongThread);
  Samples open, older, keystroke;
  for (int i = 0; i < rounds; ++i) {
    untimed(Message::CloseConversation{});
    timed(*shell, open, step(Message::SelectConversation{0}));
    for (int k = 0; k < i % 5; ++k) untimed(Message::LoadOlderMessages{});
    timed(*shell, older, step(Message::LoadOlderMessages{}));
    untimed(Message::ComposerInput{std::string(static_cast<std::size_t>(i % 7), 'x')});
    timed(*shell, keystroke, step(Message::ComposerInput{std::string(static_cast<std::size_t>(i % 7) + 1, 'x')}));
  }
  report("(d) open a conversation of 500", open);
  report("(e) load 10 older messages", older);
  report("(f) one keystroke in the composer", keystroke);
  gtk_widget_destroy(window);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (!vandorelle::bench::init_display(argc, argv, "bench_render")) return 2;
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 30;
  State state;
  state.fill();
  auto shell = WebShell::create();
  Runtime runtime([&] { return view(state); }, *shell);
  GtkWidget* window = show_page(*shell, runtime);

  std::printf("conversation list of %d rows, %d rounds each, every step from a settled page; applied = view + diff +\n"
              "patch applied in the page; laid out = and the page's style and layout done\n",
              kRows, rounds);
  Samples a, b, c, floor, cpp_only;
  MemoTable cpp_memo;  // the C++-only rounds' own table
  const auto render = [&] {
    const std::size_t ops = runtime.render_now();
    wait_applied(*shell);
    return ops;
  };
  for (int i = 0; i < rounds; ++i) {
    timed(*shell, a, render);
    Row& changed = state.rows[static_cast<std::size_t>((i * 37) % kRows)];
    changed.preview = fmt::format("changed in round {}", i);
    ++changed.version;
    ++state.version;
    timed(*shell, b, render);
    ++state.generation;
    state.fill();
    timed(*shell, c, render);
    timed(*shell, floor, [&] {
      shell->apply("[]", 0);
      wait_applied(*shell);
      return std::size_t{0};
    });
    cpp_only.ops = view_and_diff(state, cpp_memo, i, cpp_only);
    render();  // the page catches up, untimed
  }
  report("(a) no change", a);
  report("(b) one row changed", b);
  report("(c) all rows replaced", c);
  report("empty patch call (engine floor)", floor);
  report("(b) in C++ only: view + diff", cpp_only);
  gtk_widget_destroy(window);
#ifdef VANDORELLE_BENCH_VIEWS
  bench_views(rounds);
#endif
  return 0;
}
