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

#include "app/ui/diff.hpp"
#include "app/ui/memo.hpp"
#include "app/ui/runtime.hpp"
#include "app/ui/stylesheet.hpp"
#include "app/ui/web_shell.hpp"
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

// CPU time of this (the UI) thread, which a busy machine distorts less than
// the wall clock; the page's own work runs in the web process and shows only
// in the wall time.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Samples {
  std::vector<double> wall, cpu;
  std::size_t ops = 0;
};

class Timer {
 public:
  explicit Timer(Samples& into) : into_(into), wall_(Clock::now()), cpu_(thread_cpu_ms()) {}
  ~Timer() {
    into_.wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - wall_).count());
    into_.cpu.push_back(thread_cpu_ms() - cpu_);
  }

 private:
  Samples& into_;
  Clock::time_point wall_;
  double cpu_;
};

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
  std::printf("%-36s ops %5zu   wall median %8.2f ms  min %8.2f ms   UI-thread CPU median %7.2f ms\n", name, s.ops,
              median(s.wall), *std::min_element(s.wall.begin(), s.wall.end()), median(s.cpu));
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

// Each dispatch is the state's update followed by the render round trip, as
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
  const auto dispatch = [&](Message message, Samples* into) {
    std::optional<Timer> timer;
    if (into != nullptr) timer.emplace(*into);
    (void)state.update(std::move(message));
    const std::size_t ops = runtime.render_now();
    wait_applied(*shell);
    if (into != nullptr) into->ops = ops;
  };

  std::printf("\nthe window's views: %d conversations, one of %zu messages; round trip = update + view + diff + patch\n",
              kRows, kLongThread);
  Samples open, older, keystroke;
  for (int i = 0; i < rounds; ++i) {
    dispatch(Message::CloseConversation{}, nullptr);
    dispatch(Message::SelectConversation{0}, &open);
    for (int k = 0; k <= i % 5; ++k) dispatch(Message::LoadOlderMessages{}, k == i % 5 ? &older : nullptr);
    dispatch(Message::ComposerInput{std::string(static_cast<std::size_t>(i % 7), 'x')}, nullptr);
    dispatch(Message::ComposerInput{std::string(static_cast<std::size_t>(i % 7) + 1, 'x')}, &keystroke);
  }
  report("(d) open a conversation of 500", open);
  report("(e) load 10 older messages", older);
  report("(f) one keystroke in the composer", keystroke);
  gtk_widget_destroy(window);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    if (g_getenv("VANDORELLE_BENCH_UNDER_XVFB") == nullptr) {
      g_setenv("VANDORELLE_BENCH_UNDER_XVFB", "1", TRUE);
      std::vector<char*> args{const_cast<char*>(VANDORELLE_SUPPORT_DIR "/with-xvfb")};
      args.insert(args.end(), argv, argv + argc);
      args.push_back(nullptr);
      execv(args[0], args.data());
    }
    std::fprintf(stderr, "bench_render needs a display: run it through tests/support/with-xvfb\n");
    return 2;
  }
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 30;
  State state;
  state.fill();
  auto shell = WebShell::create();
  Runtime runtime([&] { return view(state); }, *shell);
  GtkWidget* window = show_page(*shell, runtime);

  std::printf("conversation list of %d rows, %d rounds each; round trip = view + diff + patch in the page\n", kRows,
              rounds);
  Samples a, b, c, floor, cpp_only;
  MemoTable cpp_memo;  // the C++-only rounds' own table
  for (int i = 0; i < rounds; ++i) {
    {
      Timer t(a);
      a.ops = runtime.render_now();
      wait_applied(*shell);
    }
    Row& changed = state.rows[static_cast<std::size_t>((i * 37) % kRows)];
    changed.preview = fmt::format("changed in round {}", i);
    ++changed.version;
    ++state.version;
    {
      Timer t(b);
      b.ops = runtime.render_now();
      wait_applied(*shell);
    }
    ++state.generation;
    state.fill();
    {
      Timer t(c);
      c.ops = runtime.render_now();
      wait_applied(*shell);
    }
    {
      Timer t(floor);
      shell->apply("[]", 0);
      wait_applied(*shell);
    }
    {
      const auto render = [&] {
        MemoTable::Scope scope(cpp_memo);
        auto tree = view(state);
        return tree;
      };
      const auto before = render();
      cpp_memo.end_render();
      Row& changed = state.rows[static_cast<std::size_t>((i * 53) % kRows)];
      changed.stamp = fmt::format("r{}", i);
      ++changed.version;
      ++state.version;
      Timer t(cpp_only);
      const auto next = render();
      cpp_only.ops = diff_children(before, next).size();
      cpp_memo.end_render();
    }
    runtime.render_now();  // the page catches up, untimed
    wait_applied(*shell);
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
