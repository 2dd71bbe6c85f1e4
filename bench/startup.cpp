// Start-up of the program with an account of 50,000 cached messages: from
// process launch to the window revealed, and resident memory after the
// reveal, beside a bare WebKitGTK window that loads a page of the same size
// in the same run. Prints figures only.
//
//   bench_startup [messages]   (runs itself under a private keyring and Xvfb;
//                               BENCH_STARTUP_KEEP=1 keeps its folder)

#include <fmt/format.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/config_store.hpp"
#include "config/directories.hpp"
#include "config/secret_store.hpp"
#include "providers/imap/store/imap_store.hpp"
#include "tests/support/process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vandorelle::core::DateTime;
using vandorelle::core::model::Account;
using vandorelle::core::model::Message;
using vandorelle::providers::imap::store::ImapStore;
using vandorelle::providers::imap::store::UidMessage;

using vandorelle::testing::slurp;

// One account on a closed local port (its full load fails at once) whose
// cache holds `count` messages from 2,000 senders.
bool make_account(std::size_t count) {
  Account account = Account::create("Bench", {{"me@home.example", "Me"}},
                                    {"127.0.0.1", 1, vandorelle::core::model::ConnectionSecurity::None, "me"});
  account.retention = vandorelle::core::model::RetentionWindow::AllTime;
  vandorelle::config::AppConfig config;
  config.accounts.push_back(account);
  if (!vandorelle::config::ConfigStore(vandorelle::config::config_file_path()).save(config)) return false;
  // The cached load needs the account's password from the keyring.
  if (!vandorelle::config::secret_store::KeyringSecretStore().set(account.id, vandorelle::config::secret_store::SecretKind::Imap,
                                                                 "bench")) {
    return false;
  }
  auto store = ImapStore::for_account(account.id);
  if (!store) return false;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
  std::vector<UidMessage> rows;
  for (std::size_t i = 0; i < count; ++i) {
    Message m;
    m.id = fmt::format("<{}.startup@bench.example>", i);
    m.from = {fmt::format("sender{}@company{}.example", i % 2000, i % 400), fmt::format("Sender {}", i % 2000)};
    m.to = {{"me@home.example", "Me"}};
    m.subject = fmt::format("Subject number {}", i);
    m.body_text = fmt::format("Body of message {}. Some words to make it a plain short mail.", i);
    m.folder = "INBOX";
    m.date = DateTime::from_unix(now - static_cast<std::int64_t>(i) * 60, 0);
    m.seen = true;
    rows.emplace_back(static_cast<std::uint32_t>(i + 1), std::move(m));
    if (rows.size() == 1000 || i + 1 == count) {
      if (!store->upsert_rows("INBOX", rows, true)) return false;
      rows.clear();
    }
  }
  return true;
}

double rss_mb(pid_t pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// CPU time the process has used (user + system), in ms.
double cpu_ms(pid_t pid) {
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
  }
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Run {
  double reveal_ms = -1;
  double settled_ms = -1;  // until `settled` held
  double rss = 0;
  double idle_cpu_ms = 0;  // CPU used in 5 s of idling, 10 s later
};

// Starts argv and waits for `marker` to appear (written once the window is shown).
Run measure(std::vector<std::string> argv, const fs::path& marker, const std::function<bool()>& settled) {
  Run run;
  const auto start = Clock::now();
  const pid_t pid = vandorelle::testing::spawn(std::move(argv), "/dev/null", vandorelle::testing::Stderr::Inherited);
  if (pid <= 0) return run;
  while (!fs::exists(marker) && Clock::now() - start < 120s) std::this_thread::sleep_for(1ms);
  if (fs::exists(marker)) run.reveal_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  while (!settled() && Clock::now() - start < 180s) std::this_thread::sleep_for(20ms);
  if (settled()) run.settled_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::this_thread::sleep_for(500ms);
  run.rss = rss_mb(pid);
  std::this_thread::sleep_for(10s);  // the start-up's own effects (back-fill, pruning) end first
  const double before = cpu_ms(pid);
  std::this_thread::sleep_for(5s);
  run.idle_cpu_ms = cpu_ms(pid) - before;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return run;
}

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
  const std::size_t messages = argc > 1 ? std::stoul(argv[1]) : 50'000;

  std::string pattern = (fs::temp_directory_path() / "bench-startup-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  setenv("VANDORELLE_DATA_DIR", (dir / "data").c_str(), 1);
  unsetenv("VANDORELLE_PROFILE");
  const auto filled = Clock::now();
  if (!make_account(messages)) {
    fmt::print("could not build the cached account\n");
    return 1;
  }
  fmt::print("cache of {} messages written in {:.1f} s\n", messages,
             std::chrono::duration<double>(Clock::now() - filled).count());

  const fs::path dump = dir / "page.html";
  setenv("VANDORELLE_TEST_DUMP", dump.c_str(), 1);
  // The cached conversations are in the page once a sender's name shows.
  const Run program = measure({VANDORELLE_PROGRAM}, dump, [&] { return slurp(dump).find("Sender 1") != std::string::npos; });
  const std::string page = "<!DOCTYPE html><html><body>" + slurp(dump) + "</body></html>";
  std::ofstream(dir / "bare.html") << page;
  const fs::path marker = dir / "bare.shown";
  const Run bare = measure({"/proc/self/exe", "--bare", (dir / "bare.html").string(), marker.string()}, marker,
                           [] { return true; });

  fmt::print("launch to window revealed   program {:8.1f} ms   bare WebKitGTK window {:8.1f} ms   ratio {:.2f}\n",
             program.reveal_ms, bare.reveal_ms, program.reveal_ms / bare.reveal_ms);
  fmt::print("launch to the cached conversations shown: {:.1f} ms\n", program.settled_ms);
  fmt::print("resident memory after reveal program {:7.1f} MB   bare WebKitGTK window {:7.1f} MB   (page {} bytes)\n",
             program.rss, bare.rss, page.size());
  fmt::print("CPU in 5 s idle (10 s later)  program {:8.1f} ms   bare WebKitGTK window {:8.1f} ms\n", program.idle_cpu_ms,
             bare.idle_cpu_ms);
  if (std::getenv("BENCH_STARTUP_KEEP") == nullptr) fs::remove_all(dir);
  return 0;
}
