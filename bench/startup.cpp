// Start-up of the program with an account of 100,000 cached messages of
// realistic sizes (median body about 2.7 KB, one in ten with an HTML body),
// beside two bare WebKitGTK windows in the same run, rounds interleaved:
// - launch to the first drawn frame, against a bare window loading the very
//   page the program first drew;
// - resident memory once the cached list is drawn, of the main process and
//   of the whole process tree (with WebKit's processes), against a bare
//   window loading the page the program shows then, with the same rows.
// Prints medians [min-max] and the targets beside them.
//
//   bench_startup [messages] [rounds]   (runs itself under a private keyring
//                                        and Xvfb; BENCH_STARTUP_KEEP=1 keeps
//                                        its folder; BENCH_STARTUP_PROGRAM
//                                        starts another build of the program)
//   bench_startup --session [messages] [conversations]
//       a reading session instead: the conversations opened one after
//       another, with the main and web process's memory after 50 and all.

#include <fmt/format.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/session.hpp"
#include "bench/support/cached_account.hpp"
#include "bench/support/process_memory.hpp"
#include "tests/support/process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vandorelle::bench::anon_rss_mb;
using vandorelle::bench::cpu_ms;
using vandorelle::bench::rss_mb;
using vandorelle::bench::tree_rss_mb;
using vandorelle::testing::slurp;

struct Run {
  double reveal_ms = -1;
  double settled_ms = -1;  // until `settled` held
  double main_rss = 0;     // MB, 500 ms after `settled`
  double main_anon = 0;    // its anonymous part (heap), same moment
  double tree_rss = 0;
  double idle_cpu_ms = 0;  // CPU used in 5 s of idling, 10 s later
  std::string first_page;  // the marker's text when it first appeared
};

// Starts argv and waits for `marker` to appear (written once the window is shown).
Run measure(std::vector<std::string> argv, const fs::path& marker, const std::function<bool()>& settled) {
  Run run;
  fs::remove(marker);
  const auto start = Clock::now();
  const pid_t pid = vandorelle::testing::spawn(std::move(argv), "/dev/null", vandorelle::testing::Stderr::Inherited);
  if (pid <= 0) return run;
  while (!fs::exists(marker) && Clock::now() - start < 120s) std::this_thread::sleep_for(1ms);
  if (fs::exists(marker)) {
    run.reveal_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.first_page = slurp(marker);
  }
  while (!settled() && Clock::now() - start < 180s) std::this_thread::sleep_for(20ms);
  if (settled()) run.settled_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::this_thread::sleep_for(500ms);
  run.main_rss = rss_mb(pid);
  run.main_anon = anon_rss_mb(pid);
  run.tree_rss = tree_rss_mb(pid);
  std::this_thread::sleep_for(10s);  // the start-up's own effects (back-fill, pruning) end first
  const double before = cpu_ms(pid);
  std::this_thread::sleep_for(5s);
  run.idle_cpu_ms = cpu_ms(pid) - before;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return run;
}

struct Figures {
  std::vector<double> values;
  double median() const {
    auto sorted = values;
    std::ranges::sort(sorted);
    return sorted.empty() ? 0 : sorted[sorted.size() / 2];
  }
  std::string text(const char* unit) const {
    if (values.empty()) return "-";
    auto [low, high] = std::ranges::minmax(values);
    return fmt::format("{:.1f} {} [{:.1f}-{:.1f}]", median(), unit, low, high);
  }
};

std::string html_page(const std::string& body) { return "<!DOCTYPE html><html><body>" + body + "</body></html>"; }

// The bare window: hidden, loads the page, shows itself when loaded and
// writes the marker.
int bare_window(const char* page_file, const char* marker) {
  static std::string marker_path = marker;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer w) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     gtk_widget_show(GTK_WIDGET(w));
                     std::ofstream(marker_path) << "shown";
                   }),
                   window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  const std::string page = slurp(page_file);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "about:blank");
  g_unix_signal_add(SIGTERM, +[](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Always on a private keyring (the account's password) and X server.
  if (std::getenv("VANDORELLE_IN_PRIVATE_BUS") == nullptr) {
    std::vector<char*> args{const_cast<char*>(VANDORELLE_SUPPORT_DIR "/with-keyring"),
                            const_cast<char*>(VANDORELLE_SUPPORT_DIR "/with-xvfb")};
    args.insert(args.end(), argv, argv + argc);
    args.push_back(nullptr);
    execv(args[0], args.data());
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "bench_startup: no display\n");
    return 2;
  }
  if (argc == 4 && std::string_view(argv[1]) == "--bare") return bare_window(argv[2], argv[3]);
  const char* other_build = std::getenv("BENCH_STARTUP_PROGRAM");
  const std::string program_path = other_build != nullptr ? other_build : VANDORELLE_PROGRAM;
  const bool session = argc > 1 && std::string_view(argv[1]) == "--session";
  const int first_number = session ? 2 : 1;
  const std::size_t messages = argc > first_number ? std::stoul(argv[first_number]) : 100'000;
  const int rounds = argc > first_number + 1 ? std::stoi(argv[first_number + 1]) : (session ? 500 : 3);

  std::string pattern = (fs::temp_directory_path() / "bench-startup-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  setenv("VANDORELLE_DATA_DIR", (dir / "data").c_str(), 1);
  unsetenv("VANDORELLE_PROFILE");
  const auto filled = Clock::now();
  const auto newest_sender = vandorelle::bench::make_cached_account(messages);
  if (!newest_sender) {
    fmt::print("could not build the cached account\n");
    return 1;
  }
  fmt::print("cache of {} messages written in {:.1f} s\n", messages,
             std::chrono::duration<double>(Clock::now() - filled).count());

  const fs::path dump = dir / "page.html";
  setenv("VANDORELLE_TEST_DUMP", dump.c_str(), 1);
  if (session) {
    const int status = vandorelle::bench::run_session(program_path, dump, *newest_sender, rounds);
    if (std::getenv("BENCH_STARTUP_KEEP") == nullptr) fs::remove_all(dir);
    return status;
  }
  const fs::path marker = dir / "bare.shown";
  auto bare = [&](const std::string& page, const char* name) {
    std::ofstream(dir / name) << page;
    return measure({"/proc/self/exe", "--bare", (dir / name).string(), marker.string()}, marker, [] { return true; });
  };
  Figures reveal, bare_reveal, settled, main_rss, main_anon, tree_rss, bare_tree_rss, idle, bare_idle;
  std::size_t first_size = 0, rows_size = 0;
  for (int round = 0; round < rounds; ++round) {
    // The list is drawn once the newest sender's name shows.
    const Run program = measure({program_path}, dump,
                                [&] { return slurp(dump).find(*newest_sender) != std::string::npos; });
    const std::string first = html_page(program.first_page), rows = html_page(slurp(dump));
    first_size = first.size();
    rows_size = rows.size();
    const Run first_anchor = bare(first, "bare-first.html");
    const Run rows_anchor = bare(rows, "bare-rows.html");
    reveal.values.push_back(program.reveal_ms);
    bare_reveal.values.push_back(first_anchor.reveal_ms);
    settled.values.push_back(program.settled_ms);
    main_rss.values.push_back(program.main_rss);
    main_anon.values.push_back(program.main_anon);
    tree_rss.values.push_back(program.tree_rss);
    bare_tree_rss.values.push_back(rows_anchor.tree_rss);
    idle.values.push_back(program.idle_cpu_ms);
    bare_idle.values.push_back(rows_anchor.idle_cpu_ms);
  }

  fmt::print("launch to the first drawn frame: program {}; bare WebKitGTK window with the same first page ({} bytes) "
             "{}; ratio {:.2f} (target <= 1.2)\n",
             reveal.text("ms"), first_size, bare_reveal.text("ms"), reveal.median() / bare_reveal.median());
  fmt::print("launch to the cached list drawn: {}\n", settled.text("ms"));
  fmt::print("resident memory with the list drawn: main process {} (target < 250 MB); process tree {}; bare window "
             "with the same rows ({} bytes) {}; tree ratio {:.2f} (target <= 1.3)\n",
             main_rss.text("MB"), tree_rss.text("MB"), rows_size, bare_tree_rss.text("MB"),
             tree_rss.median() / bare_tree_rss.median());
  fmt::print("of the main process, anonymous (heap): {}\n", main_anon.text("MB"));
  fmt::print("CPU in 5 s idle (10 s later): program {}; bare window with the same rows {}\n", idle.text("ms"),
             bare_idle.text("ms"));
  if (std::getenv("BENCH_STARTUP_KEEP") == nullptr) fs::remove_all(dir);
  return 0;
}
