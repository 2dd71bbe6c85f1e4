// The real program on the test profile against the project's mail server,
// started as the README says for further accounts (the server stopped and
// started again with more users, the program with the same list), under Xvfb
// with a private keyring: the window is revealed with its title, the seeded
// conversations reach the page, a further user's account reads its own
// inbox, the log holds the start-up line (and what the profile logged before
// logging started), a second start on the same data folder ends at once
// without writing anything, and SIGTERM ends the first cleanly. A screenshot
// of the screen is kept as a test artifact.

// Before the X headers, whose macros (Bool) clash with the JSON reader's names.
#include "config/config_store.hpp"
#include "config/secret_store.hpp"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace vandorelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPassword = "smoke-pw";
const std::string kTitle = "Vandorelle — Test (GreenMail)";

using testing::slurp;
using testing::spawn;
using testing::wait_for;

// Its exit status, or -1 when it has not ended within `limit` (it is then
// stopped).
int wait_for_within(pid_t pid, std::chrono::seconds limit) {
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGTERM);
      wait_for(pid);
      return -1;
    }
    std::this_thread::sleep_for(100ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int mailserver(const std::string& command, const fs::path& log) {
  return wait_for(spawn({"/bin/bash", std::string(VANDORELLE_SOURCE_DIR) + "/scripts/mailserver", command}, log));
}

// One message into a user's inbox through the test server's SMTP port.
int deliver(const std::string& to, const std::string& subject, const fs::path& log) {
  const std::string script = "import smtplib, sys\n"
                             "with smtplib.SMTP('127.0.0.1', 3025) as s:\n"
                             "    s.sendmail('test@example.com', [sys.argv[1]], 'From: test@example.com\\r\\n'\n"
                             "               'To: ' + sys.argv[1] + '\\r\\nSubject: ' + sys.argv[2] + '\\r\\n\\r\\nHello\\r\\n')\n";
  return wait_for(spawn({"/usr/bin/python3", "-c", script, to, subject}, log));
}

// The bytes of an account's mail cache (its database and write-ahead log).
std::string cache_of(const fs::path& data, const core::Uuid& account) {
  const fs::path db = data / "cache" / "imap" / (account.to_string() + ".sqlite");
  return slurp(db) + slurp(db.string() + "-wal");
}

std::optional<core::model::Account> account_of_user(const fs::path& data, const std::string& user) {
  auto config = config::ConfigStore(data / "config" / "config.json").load();
  if (!config) return std::nullopt;
  for (const auto& account : config->accounts) {
    if (account.imap.username == user) return account;
  }
  return std::nullopt;
}

template <typename Done>
bool wait_until(Done done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// The _NET_WM_NAME of every mapped top-level window of the X server.
std::vector<std::string> visible_window_titles() {
  std::vector<std::string> titles;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return titles;
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable) continue;
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* value = nullptr;
      if (XGetWindowProperty(display, children[i], name, 0, 1024, False, utf8, &type, &format, &items, &after,
                             &value) == Success && value != nullptr) {
        titles.emplace_back(reinterpret_cast<char*>(value), items);
        XFree(value);
      }
    }
    XFree(children);
  }
  XCloseDisplay(display);
  return titles;
}

// More than a plain background: the page has painted.
bool has_content(GdkPixbuf* shot) {
  const int rowstride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  std::size_t other = 0;
  for (int y = 0; y < gdk_pixbuf_get_height(shot); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(shot); ++x) {
      const guchar* p = pixels + y * rowstride + x * channels;
      other += (p[0] != pixels[0] || p[1] != pixels[1] || p[2] != pixels[2]) ? 1 : 0;
    }
  }
  return other * 20 > static_cast<std::size_t>(gdk_pixbuf_get_width(shot) * gdk_pixbuf_get_height(shot));
}

// Saves the screen once the page shows on it (or what it shows after 30 s).
bool screenshot(const fs::path& png) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = nullptr;
  wait_until(
      [&] {
        if (shot != nullptr) g_object_unref(shot);
        shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
        return shot != nullptr && has_content(shot);
      },
      30s);
  if (shot == nullptr) return false;
  const bool painted = has_content(shot);
  gdk_pixbuf_save(shot, png.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
  return painted;
}

TEST(Smoke, ProgramOpensTheSeededInboxOnTheTestProfile) {
  const vandorelle::testing::TempDir dir(fs::perms(0755));  // the server's own users enter it
  const fs::path server_log = dir.path() / "mailserver.log";
  setenv("VANDORELLE_MAILSERVER_DIR", (dir.path() / "ms").c_str(), 1);
  setenv("VANDORELLE_TEST_PASSWORD", kPassword, 1);
  // The README's steps for further accounts: the server again with more
  // users, then the program with the same list.
  ASSERT_EQ(mailserver("stop", server_log), 0) << slurp(server_log);
  setenv("VANDORELLE_MAILSERVER_USERS", "anna:secret1 bob:secret2", 1);
  ASSERT_EQ(mailserver("start", server_log), 0) << slurp(server_log);
  const std::string anna_subject = "A note for Anna only";
  ASSERT_EQ(deliver("anna@example.com", anna_subject, server_log), 0) << slurp(server_log);

  const fs::path data = dir.path() / "data";
  const fs::path dump = dir.path() / "page.html";
  setenv("VANDORELLE_PROFILE", "test", 1);
  setenv("VANDORELLE_DATA_DIR", data.c_str(), 1);
  setenv("VANDORELLE_TEST_DUMP", dump.c_str(), 1);
  setenv("NO_COLOR", "1", 1);
  const fs::path out = dir.path() / "program.out";
  const pid_t program = spawn({VANDORELLE_PROGRAM}, out);
  ASSERT_GT(program, 0);

  const char* seeded[] = {"Alice Martin", "Bob Chen", "Carol (Work)", "Weekly Digest", "Sky Voyage"};
  const bool loaded = wait_until(
      [&] {
        const std::string page = slurp(dump);
        for (const char* name : seeded) {
          if (page.find(name) == std::string::npos) return false;
        }
        return true;
      },
      120s);
  std::vector<std::string> titles;
  wait_until([&] { return !(titles = visible_window_titles()).empty(); }, 10s);
  const auto anna = account_of_user(data, "anna");
  const bool anna_read = anna && wait_until([&] { return cache_of(data, anna->id).contains(anna_subject); }, 60s);

  // A second start on the same data folder ends at once, with a message, and
  // before writing anything: the test account's password, set aside here,
  // is not stored again, and the configuration is not touched.
  const auto test_account = account_of_user(data, "test");
  ASSERT_TRUE(test_account);
  config::secret_store::KeyringSecretStore keyring;
  using config::secret_store::SecretKind;
  ASSERT_TRUE(keyring.set(test_account->id, SecretKind::Smtp, "set aside").has_value());
  const std::string config_before = slurp(data / "config" / "config.json");
  const fs::path second_out = dir.path() / "second.out";
  const int second = wait_for_within(spawn({VANDORELLE_PROGRAM}, second_out), 30s);
  const auto second_secret = keyring.get(test_account->id, SecretKind::Smtp);
  const std::string config_after = slurp(data / "config" / "config.json");
  (void)keyring.set(test_account->id, SecretKind::Smtp, kPassword);
  const fs::path shot = fs::path(VANDORELLE_ARTIFACT_DIR) / "smoke-screenshot.png";
  EXPECT_TRUE(screenshot(shot)) << shot;

  kill(program, SIGTERM);
  const int status = wait_for(program);
  mailserver("stop", server_log);
  unsetenv("VANDORELLE_MAILSERVER_USERS");

  EXPECT_TRUE(loaded) << slurp(dump) << "\n--- program output:\n" << slurp(out);
  EXPECT_EQ(titles, std::vector<std::string>{kTitle});
  ASSERT_TRUE(anna) << slurp(data / "config" / "config.json");
  EXPECT_EQ(anna->own_addresses.at(0).address, "anna@example.com");
  EXPECT_TRUE(account_of_user(data, "bob"));
  EXPECT_TRUE(anna_read) << slurp(out);
  EXPECT_EQ(second, 3) << slurp(second_out);
  EXPECT_EQ(second_secret.value_or(std::nullopt), "set aside");
  EXPECT_EQ(config_after, config_before);
  EXPECT_NE(slurp(second_out).find("Vandorelle is already running with the data folder " + data.string()),
            std::string::npos)
      << slurp(second_out);
  EXPECT_EQ(status, 0) << slurp(out);
  std::string log;
  for (const auto& entry : fs::directory_iterator(data / "logs")) log += slurp(entry.path());
  EXPECT_NE(log.find(R"(INFO vandorelle: Vandorelle starting version="0.1.2" os="linux")"), std::string::npos) << log;
  // Logged by the profile before logging started, kept and written after.
  const auto early = log.find("WARN vandorelle_config::profile: ⚠ running in TEST profile");
  EXPECT_NE(early, std::string::npos) << log;
  EXPECT_LT(early, log.find("Vandorelle starting")) << log;
  EXPECT_TRUE(fs::exists(data / "config" / "window.json"));  // saved on the way out
}

}  // namespace
}  // namespace vandorelle

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("no display\n", stderr);
    return 1;
  }
  return RUN_ALL_TESTS();
}
