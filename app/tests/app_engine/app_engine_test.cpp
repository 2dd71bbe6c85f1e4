// The settings, account forms, search box and update banner as the user
// drives them: real clicks and keys in the real page, the real dispatcher and
// effect runner, the private mail server and the local release host.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "app/tests/app_engine/app_page.hpp"
#include "app/tests/app_engine/contrast_js.hpp"
#include "app/tests/app_engine/option_lists.hpp"
#include "config/directories.hpp"
#include "logging/init.hpp"
#include "providers/imap/client/connect.hpp"
#include "tests/support/https_fixture.hpp"

namespace vandorelle::ui {
namespace {

namespace fs = std::filesystem;
using core::model::AuthSecret;
using core::model::ConnectionSecurity;
using testing::AppPage;
using testing::PageHarness;

// One value serves four places: the direct IMAP login, the text typed into the account form, the
// comparison with the memory store and the search of the log. AppPage stores the same text for the
// accounts it boots with, so both have to change together.
constexpr const char* kPassword = "testpass";

// The variable must be set, since atoi cannot take null. Within the suite this holds because
// server() is reached only after a check of the IMAPS port variable.
std::uint16_t port(const char* name) { return static_cast<std::uint16_t>(std::atoi(std::getenv(name))); }

// TLS on the loopback address, so the handshake needs the test CA among the trust anchors:
// trust_test_servers() has to run before the first connect.
core::model::ImapConfig server() {
  return {"127.0.0.1", port("VANDORELLE_TEST_IMAPS_PORT"), ConnectionSecurity::Tls, "test"};
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Logging at its most detailed into the data folder, for the whole run: the
// export has something to pack, and the run's log is searched for the
// password typed into the form once every test is done.
class LoggedRun : public ::testing::Environment {
 public:
  // Both variables are set, over any value from the calling shell, before the log folder is looked
  // up and logging starts. When either of those fails the run goes on without a guard.
  void SetUp() override {
    ::setenv("VANDORELLE_DATA_DIR", dir_.path().c_str(), 1);
    ::setenv("VANDORELLE_LOG", "trace", 1);
    auto logs = config::logs::log_dir();
    if (!logs) return;
    if (auto guard = logging::init(*logs)) guard_.emplace(std::move(*guard));
  }
  // Runs once, after the last test. The guard goes first because the files are complete only when
  // the queued lines are out.
  void TearDown() override {
    guard_.reset();  // writes what is queued
    auto logs = config::logs::log_dir();
    if (!logs || !fs::exists(*logs)) return;
    std::string all;
    for (const auto& entry : fs::directory_iterator(*logs)) all += slurp(entry.path());
    // The search for the password would also pass on an empty log. Finding the form's password
    // message shows that the risky line was really written. A filtered run that skips the form
    // test leaves the flag false and is not held to this.
    if (password_typed) {
      EXPECT_NE(all.find("FormPassword"), std::string::npos) << "the typed password's message was not logged at all";
    }
    EXPECT_EQ(all.find(kPassword), std::string::npos) << "a password reached the log";
  }
  fs::path data() const { return dir_.path(); }
  bool password_typed = false;

 private:
  // Declared before guard_, so the folder outlives the logging that writes into it.
  vandorelle::testing::TempDir dir_;
  std::optional<logging::Guard> guard_;
};

// Registered while statics are initialised, before the tests run. GoogleTest owns the object and
// deletes it; this pointer only lets tests reach data() and password_typed.
LoggedRun* g_run = static_cast<LoggedRun*>(::testing::AddGlobalTestEnvironment(new LoggedRun));

// Every test shares one mail server, filled once for the suite, so what a test adds or deletes
// there is seen by those after it. Each app has its own data folder, which keeps configurations
// apart.
class AppEngine : public ::testing::Test {
 protected:
  // Runs once before the first test. It returns quietly when the surroundings are missing, because
  // SetUp then skips each test with the reason. The anchors come before session(), which connects
  // over TLS.
  static void SetUpTestSuite() {
    if (!testing::display_available() || std::getenv("VANDORELLE_TEST_IMAPS_PORT") == nullptr) return;
    testing::trust_test_servers();
    auto s = session();
    if (!s) return;
    for (const auto& [id, from, subject] : {std::tuple{"q1@example.org", "Anna <anna@example.org>", "Quarterly report"},
                                            {"l1@example.org", "Bob <bob@example.org>", "Lunch plans"},
                                            {"f1@example.org", "Test <test@localhost>", "Figures"}}) {
      // The own reply comes last in Anna's conversation.
      const bool own = std::string_view(id) == "f1@example.org";
      // The reply goes from the account's own address to Anna at 11:00, an hour after her message.
      // Her conversation therefore holds "Quarterly report" and then "Figures", and its newest
      // subject is "Figures", which later tests use to find it.
      const std::string to = own ? "anna@example.org" : "test@localhost";
      const std::string raw = std::string("From: ") + from + "\r\nTo: " + to + "\r\nSubject: " + subject +
                              "\r\nDate: Tue, 1 Jul 2025 " + (own ? "11" : "10") + ":00:00 +0000\r\nMessage-ID: <" + id +
                              ">\r\n\r\n" + subject + " inside.\r\n";
      (void)s->append("INBOX", std::vector<std::uint8_t>(raw.begin(), raw.end()), false);
    }
    (void)s->create("Projects");
  }

  // GTEST_SKIP returns from here and the test body does not run, so the tests may read the IMAPS
  // port variable without checking it.
  void SetUp() override {
    if (!testing::display_available()) GTEST_SKIP() << "no display: run through tests/support/with-xvfb";
    if (std::getenv("VANDORELLE_TEST_IMAPS_PORT") == nullptr) GTEST_SKIP() << "run inside with-mailserver";
    testing::trust_test_servers();
  }

  // A failed connect is recorded as a test failure and gives null, so callers check the pointer
  // before use. The error is read only when the expectation fails, since the streamed part is not
  // evaluated otherwise.
  static providers::imap::client::SessionPtr session() {
    auto s = providers::imap::client::connect(server(), AuthSecret{AuthSecret::Password{kPassword}});
    EXPECT_TRUE(s) << s.error().to_string();
    return s ? std::move(*s) : nullptr;
  }
  // Each call opens a new connection, so the answer is the server's own list and not the app's
  // idea of it. A failure gives an empty list and is also recorded, so a check that a name is
  // absent cannot pass unnoticed.
  static std::vector<std::string> server_folders() {
    std::vector<std::string> names;
    auto s = session();
    if (!s) return names;
    auto listed = s->list_folders();
    EXPECT_TRUE(listed);
    if (listed) {
      for (const auto& f : *listed) names.push_back(f.name);
    }
    return names;
  }

  // The address equals the sender of "Figures", which is what makes that message the outgoing side
  // of Anna's conversation.
  static core::model::Account account() {
    return core::model::Account::create("Test", {{"test@localhost", std::nullopt}}, server());
  }
  // An app with the test account, its inbox loaded.
  std::unique_ptr<AppPage> loaded_app(std::string manifest_url = "https://127.0.0.1:1/none") {
    // The test's name becomes the folder's name, so no test boots on the configuration another one
    // left behind.
    const fs::path data = g_run->data() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    auto app = std::make_unique<AppPage>(data, std::vector{account()}, std::move(manifest_url));
    // A pending count of zero does not by itself show that a folder list has arrived, so both are
    // required. The result is not checked here; tests that need a certain folder assert it
    // themselves.
    app->wait_for([](const Vandorelle& s) { return s.refresh_pending == 0 && !s.folder_names().empty(); });
    return app;
  }
  // The list is kept in a local so that both iterators of the comparison belong to the same
  // container.
  static bool has_folder(const Vandorelle& s, std::string_view name) {
    const auto names = s.folder_names();
    return std::ranges::find(names, name) != names.end();
  }
};

// Starts with no account at all, so the account, the secret and the conversations checked at the
// end can only come from the submitted form.
TEST_F(AppEngine, AddsAnImapAccountThroughTheFormAndLoadsItsInbox) {
  AppPage app(g_run->data() / "add", {});
  app.click("[data-on-click='show-add-account']");
  ASSERT_TRUE(app.wait_for([](const Vandorelle& s) { return s.form_visible; }));
  ASSERT_TRUE(app.has("input[type='password'][data-on-input='form-password']"));
  app.type_into("[data-on-input='form-email']", "test@example.org");
  app.type_into("[data-on-input='form-name']", "Dovecot");
  app.type_into("[data-on-input='form-password']", kPassword);
  // Tells the check at the end of the run that the log must now hold the password's message.
  g_run->password_typed = true;
  app.type_into("[data-on-input='form-imap-host']", "127.0.0.1");
  app.type_into("[data-on-input='form-imap-port']", std::getenv("VANDORELLE_TEST_IMAPS_PORT"));
  app.type_into("[data-on-input='form-smtp-host']", "127.0.0.1");
  app.type_into("[data-on-input='form-smtp-port']", std::getenv("VANDORELLE_TEST_SMTP_PORT"));
  const auto& form = app.state().form;
  // The password has to match in full. The SMTP port is the last field typed, so its first
  // character shows that input has got through all the earlier fields.
  auto filled = [](const Vandorelle& s) { return s.form.password == kPassword && !s.form.smtp_port.empty(); };
  ASSERT_TRUE(app.wait_for(filled)) << form.email << "|" << form.name << "|" << form.imap_host << "|"
                                    << form.imap_port << "|" << form.smtp_host;
  // The page never shows the password's text.
  EXPECT_EQ(app.page().eval("document.querySelector(\"[data-on-input='form-password']\").type"), "\"password\"");

  app.click("[data-on-click='submit-imap-account']");
  // Submitting closes the form, stores the account and starts a refresh. The wait covers all of
  // it, because the conversations are read right after.
  ASSERT_TRUE(app.wait_for([](const Vandorelle& s) {
    return !s.form_visible && s.config.accounts.size() == 1 && s.refresh_pending == 0 && !s.conversations.empty();
  })) << app.state().status;
  const auto& added = app.state().config.accounts[0];
  EXPECT_EQ(added.display_name, "Dovecot");
  // No separate user name was typed, so the email address serves as the login.
  EXPECT_EQ(added.imap.username, "test@example.org");
  // The secret is filed under the new account's id and the IMAP kind; at() throws, and so fails
  // the test, when nothing was stored there.
  EXPECT_EQ(app.secrets().items.at({added.id, config::secret_store::SecretKind::Imap}), kPassword);
  const auto& conversations = app.state().conversations.at(added.id);
  const bool anna = std::ranges::any_of(conversations, [](const auto& c) {
    return std::ranges::any_of(c.messages, [](const auto& m) { return m.subject == "Quarterly report"; });
  });
  EXPECT_TRUE(anna);
  EXPECT_TRUE(app.has(".toolbar.panel"));
}

TEST_F(AppEngine, SearchesWithFreeTextAndWithAPill) {
  auto app = loaded_app();
  // A set, because the same message can come back from more than one folder and order does not
  // matter here. Without results the set is empty. value_or yields a vector of its own, which
  // lives until the outer loop ends.
  auto hits = [&] {
    std::set<std::string> subjects;
    for (const auto& c : app->state().search_results.value_or(std::vector<core::model::Conversation>{})) {
      for (const auto& m : c.messages) subjects.insert(m.subject);
    }
    return subjects;
  };
  app->type_into("#search-box", "Quarterly");
  // The text is in the state before the debounced search has answered, so waiting for the text
  // alone would read hits() too early.
  ASSERT_TRUE(app->wait_for([](const Vandorelle& s) { return s.search_text == "Quarterly" && s.search_results; }));
  EXPECT_EQ(hits(), (std::set<std::string>{"Quarterly report", "Figures"}));  // the hit's whole conversation
  // The hit opens in the chat pane.
  app->click(".conv-list [data-on-click='select-conversation']");
  ASSERT_TRUE(app->wait_for([](const Vandorelle& s) { return s.selected_conv().has_value(); }));
  // Messages run from oldest to newest: Anna's at 10:00 stands before the reply at 11:00.
  EXPECT_EQ(app->state().selected_conv()->messages.front().subject, "Quarterly report");
  EXPECT_TRUE(app->has(".chat-pane .bubble"));

  app->click("[data-search-clear]");
  ASSERT_TRUE(app->wait_for([](const Vandorelle& s) { return s.search_text.empty() && !s.search_results; }));
  // eval answers in JSON, so an empty text arrives as two quote characters.
  EXPECT_EQ(app->page().eval("document.getElementById('search-box').textContent"), "\"\"");

  // The field selector by keyboard, as after tabbing to it: the first field is "from".
  app->page().eval("document.querySelector('[data-search-field]').focus(), 0");
  // The key moves the focused select to its first entry, and that choice adds the pill. The wait
  // has to come before typing, so that the letters go into the pill and not elsewhere.
  app->page().press_key(GDK_KEY_Down);
  ASSERT_TRUE(app->wait_for([](const Vandorelle& s) { return s.search_pills.size() == 1; }));
  app->type("bob");
  ASSERT_TRUE(app->wait_for([](const Vandorelle& s) {
    // The pill's value carries a leading space: typing "bob" gives " bob". The comparison is
    // exact, so a second pill or a half-typed name keeps the wait going.
    return s.search_pills == std::vector<app_logic::state::msg::SearchPill>{{"from", " bob"}} && s.search_results;
  }));
  EXPECT_EQ(hits(), std::set<std::string>{"Lunch plans"});
  // A field already used by a pill is no longer offered in the selector.
  EXPECT_FALSE(app->has("[data-search-field] option[value='from']"));
}

// The texts of the measured part of the page that fall short of AA
// contrast, one line each.
std::string measured(AppPage& app, std::string_view where) {
  auto& page = app.page();
  // Some backgrounds are taken from the drawn page instead of its styles: face(i) names a point,
  // and the pixel there is read back. The colours keep the order of i, which is how failures() can
  // match them to their faces.
  nlohmann::json faces = nlohmann::json::array();
  // The loop has no count to go by; it ends at the first i for which the script answers with
  // something other than an [x, y] array.
  for (int i = 0;; ++i) {
    const auto at = nlohmann::json::parse(page.eval("vandorelleContrast.face(" + std::to_string(i) + ")"));
    if (!at.is_array()) break;
    faces.push_back(page.pixel(at[0].get<int>(), at[1].get<int>()));
  }
  std::string report;
  // One line per text, such as: where: element "text" colour on background 3.1 < 4.5. An empty
  // report means that nothing fell short.
  for (const auto& f : nlohmann::json::parse(page.eval("vandorelleContrast.failures(" + faces.dump() + ")"))) {
    report += std::string(where) + ": " + f["element"].get<std::string>() + " \"" + f["text"].get<std::string>() +
              "\" " + f["colour"].get<std::string>() + " on " + f["background"].get<std::string>() + " " +
              f["ratio"].dump() + " < " + f["need"].dump() + "\n";
  }
  return report;
}

// The whole page at rest.
std::string illegible_texts(AppPage& app, std::string_view where) {
  app.settle();
  // Defines the vandorelleContrast object that the helpers below call, so this has to run before
  // any of them.
  app.page().eval(testing::kContrastJs);
  return measured(app, where);
}

// The pointer on the i-th control, once the page shows it hovered; false
// when the control cannot be pointed at (gone, or under an open menu).
bool point_at_control(PageHarness& page, int i) {
  const std::string n = std::to_string(i);
  // aim() answers with a point [x, y], or with something that is not an array when the control
  // cannot be reached.
  const auto at = nlohmann::json::parse(page.eval("vandorelleContrast.aim(" + n + ")"));
  if (!at.is_array()) return false;
  page.point_at(at[0].get<double>(), at[1].get<double>());
  return testing::run_until([&] { return page.eval("vandorelleContrast.hovered(" + n + ")") == "true"; });
}

// Narrows the measuring to control i and then widens it again with -1. Without the second call
// every later measurement would still look at this one control only.
std::string measured_control(AppPage& app, int i, std::string_view where, std::string_view state) {
  app.page().eval("vandorelleContrast.within(" + std::to_string(i) + ")");
  std::string report = measured(app, std::string(where) + ", " + std::string(state));
  app.page().eval("vandorelleContrast.within(-1)");
  return report;
}

// The page at rest, then each control under the pointer, then each control
// the Tab key reaches, focused and focused under the pointer: rows, selected
// or not, buttons, fields, menu entries and select faces in every state they
// are drawn in; last the entries of each select's list of options.
std::string illegible_in_every_state(AppPage& app, std::string_view where) {
  auto& page = app.page();
  // Comes first because it also loads the script that the loops below depend on.
  std::string report = illegible_texts(app, where);
  const int controls = std::stoi(page.eval("vandorelleContrast.controls()"));
  for (int i = 0; i < controls; ++i) {
    if (point_at_control(page, i)) report += measured_control(app, i, where, "under the pointer");
  }
  // Holds the controls the focus has visited; meeting one again means that Tab has gone round the
  // page.
  std::set<int> reached;
  // One press more than there are controls leaves room for the wrap. With three controls visited
  // as 0, 1, 2, the fourth press lands on 0 again and ends the loop. The limit also stops a page
  // whose focus never returns.
  for (int tabs = 1; tabs <= controls + 1; ++tabs) {
    page.press_key(GDK_KEY_Tab);
    // The page counts the Tab presses it has handled. Asking for the focus before the count has
    // caught up would give the previous control.
    testing::run_until([&] { return page.eval("vandorelleContrast.tabs()") == std::to_string(tabs); });
    const int i = std::stoi(page.eval("vandorelleContrast.focused()"));
    // A negative index means that the focus is on none of the counted controls; the press is used
    // up and the next one moves on.
    if (i < 0) continue;
    if (!reached.insert(i).second) break;
    report += measured_control(app, i, where, "focused");
    if (point_at_control(page, i)) report += measured_control(app, i, where, "focused under the pointer");
  }
  // mark(i) tags the i-th select with the attribute that the next line looks for, and stops
  // answering true once there is no such select.
  for (int i = 0; page.eval("vandorelleContrast.mark(" + std::to_string(i) + ")") == "true"; ++i) {
    report += testing::illegible_option_list(page, "[data-contrast-face]", where);
  }
  return report;
}

// A conversation of six correspondents, one of each sender colour, each
// message with a link and a Cc line; and one with a single correspondent
// whose message holds a link.
void append_coloured_conversations(providers::imap::client::ImapSession& s) {
  const std::vector<std::string> senders = {"dave@example.org", "victor@example.org", "erin@example.org",
                                            "heidi@example.org", "judy@example.org",  "carol@example.org"};
  // The minute makes both the date and the Message-ID unique, so it must differ between calls.
  // Adding 10 keeps two digits: minute 0 gives 10:10, minute 5 gives 10:15 and minute 9 gives
  // 10:19.
  auto append = [&](const std::string& from, const std::string& cc, int minute) {
    const std::string raw = "From: " + from + "\r\nTo: test@localhost\r\n" + (cc.empty() ? "" : "Cc: " + cc + "\r\n") +
                            "Subject: Colours\r\nDate: Wed, 2 Jul 2025 10:" + std::to_string(10 + minute) +
                            ":00 +0000\r\nMessage-ID: <colour" + std::to_string(minute) +
                            "@example.org>\r\n\r\nThe plan is at https://example.org/plan today.\r\n";
    (void)s.append("INBOX", std::vector<std::uint8_t>(raw.begin(), raw.end()), false);
  };
  // Each message copies in the other five senders, so all six have the same circle of
  // correspondents and end up in one conversation with six participants.
  for (std::size_t i = 0; i < senders.size(); ++i) {
    std::string cc;
    for (const auto& other : senders) {
      if (other != senders[i]) cc += (cc.empty() ? "" : ", ") + other;
    }
    append(senders[i], cc, static_cast<int>(i));
  }
  // With no Cc line this forms a conversation of one participant. It has the same subject as the
  // one above, so only the number of participants tells them apart.
  append("nina@example.org", "", 9);
}

// Opens the listed conversation with `participants` correspondents whose
// newest message has `subject`.
void open_conversation(AppPage& app, std::size_t participants, std::string_view subject) {
  const auto list = app.state().visible_conversations();
  const auto row = std::ranges::find_if(*list, [&](const core::model::Conversation& c) {
    // The last message is the newest. One participant and "Figures" finds Anna, six and "Colours"
    // the group, one and "Colours" Nina.
    return c.participants.size() == participants && !c.messages.empty() && c.messages.back().subject == subject;
  });
  // The assertion leaves only this helper; the calling test carries on after it.
  ASSERT_NE(row, list->end()) << subject;
  // A row's data-arg is its position in visible_conversations(), so the distance from the start of
  // that list names the row to click.
  app.click(".conv-list [data-on-click='select-conversation'][data-arg='" + std::to_string(row - list->begin()) + "']");
  ASSERT_TRUE(app.wait_for([&](const Vandorelle& s) {
    return s.selected_conv() && s.selected_conv()->messages.back().subject == subject;
  }));
}

// The right-click menu that opens on `target`, in every state, then closed.
std::string illegible_menu(AppPage& app, std::string_view target, std::string_view where) {
  app.settle();
  // Button 3 is the right mouse button in GDK.
  app.page().click(target, 3);
  EXPECT_TRUE(testing::run_until([&] { return app.has(".context-menu"); })) << where;
  std::string report = illegible_in_every_state(app, where);
  app.click(".context-overlay");
  return report;
}

TEST_F(AppEngine, EveryTextIsLegibleInBothThemes) {
  // Added before the app loads, so the first refresh already brings these conversations. They stay
  // on the server afterwards.
  if (auto s = session()) append_coloured_conversations(*s);
  auto app = loaded_app();
  for (const auto theme : {config::Theme::Dark, config::Theme::Light}) {
    SCOPED_TRACE(theme == config::Theme::Dark ? "dark" : "light");
    // Clicks the toggle only when the theme differs, so the test does not depend on the one the
    // app starts with.
    if (app->state().config.theme != theme) {
      app->click("[data-on-click='toggle-theme']");
      ASSERT_TRUE(app->wait_for([&](const Vandorelle& s) { return s.config.theme == theme; }));
    }
    // A conversation with a message of each side open, its composer in use.
    app->click("[data-on-click='select-account']");
    // Anna's conversation has one message from her and one reply, which gives an incoming and an
    // outgoing bubble to measure.
    open_conversation(*app, 1, "Figures");
    app->focus("#composer-input");
    EXPECT_TRUE(app->has(".bubble.incoming") && app->has(".bubble.outgoing") && app->has(".composer select"));
    std::string report = illegible_in_every_state(*app, "conversation");
    report += illegible_menu(*app, ".conv-row.selected", "conversation's menu");
    report += illegible_menu(*app, ".bubble.incoming", "bubble's menu");
    // Selection mode with a message checked: "Move to…" takes a folder.
    app->click("[data-on-click='toggle-batch-mode']");
    app->click("[data-on-change='toggle-checked']");
    ASSERT_TRUE(app->wait_for([](const Vandorelle& s) { return !s.checked.empty(); }));
    report += illegible_in_every_state(*app, "selection");
    app->click("[data-on-click='toggle-batch-mode']");
    // Every sender colour, links and Cc lines on each bubble colour.
    open_conversation(*app, 6, "Colours");
    report += illegible_in_every_state(*app, "six correspondents");
    open_conversation(*app, 1, "Colours");
    report += illegible_in_every_state(*app, "one correspondent");
    app->click("[data-on-click='open-settings']");
    report += illegible_in_every_state(*app, "account settings");
    app->click("[data-on-click='settings-app-tab']");
    report += illegible_in_every_state(*app, "application settings");
    app->click("[data-on-click='show-add-account']");
    ASSERT_TRUE(app->wait_for([](const Vandorelle& s) { return s.form_visible; }));
    report += illegible_in_every_state(*app, "account form");
    // Checked once per theme, after all the views, so a single failure lists every text that falls
    // short instead of stopping at the first.
    EXPECT_EQ(report, "");
  }
}

// The server's virtual all-mail folder holds a second copy of each message.
// "Chats" shows every message once, as one bubble.
TEST_F(AppEngine, ShowsEachMessageOnceBesideTheAllMailFolder) {
  auto app = loaded_app();
  ASSERT_TRUE(app->wait_for([](const Vandorelle& s) {
    return !s.all_mail_folders.empty() && has_folder(s, "Virtual/All");
  })) << app->state().status;
  const auto id = app->state().config.accounts[0].id;
  // Counts by subject across all the conversations, so copies are found whether they share a
  // conversation or not.
  auto copies = [](const std::vector<core::model::Conversation>& list) {
    const std::string subject = "Quarterly report";
    std::size_t n = 0;
    for (const auto& c : list) n += std::ranges::count(c.messages, subject, &core::model::Message::subject);
    return n;
  };
  EXPECT_EQ(copies(app->state().conversations.at(id)), 2u);  // one per folder
  const auto chats = app->state().visible_conversations();
  ASSERT_EQ(copies(*chats), 1u);
  // Passes each conversation as a list of one to find the row that holds the message; its position
  // is the row's data-arg.
  const auto row = std::ranges::find_if(*chats, [&](const auto& c) { return copies({c}) == 1; }) - chats->begin();
  app->click(".conv-list [data-on-click='select-conversation'][data-arg='" + std::to_string(row) + "']");
  ASSERT_TRUE(app->wait_for([](const Vandorelle& s) { return s.selected_conv().has_value(); }));
  app->settle();
  // One bubble per distinct message, each taken from outside the all-mail folder.
  std::set<std::string> ids;
  const auto open = app->state().selected_conv();
  for (const auto& m : open->messages) {
    ids.insert(m.id);
    EXPECT_NE(m.folder, "Virtual/All");
  }
  // The set holds each id once. A message drawn twice would make the page's count larger than the
  // set.
  EXPECT_EQ(app->page().eval("document.querySelectorAll('.chat-pane .bubble').length"), std::to_string(ids.size()));
  const auto moves = app->state().move_destinations();
  EXPECT_EQ(std::ranges::find(moves, "Virtual/All"), moves.end());
  // Shows that the list is filled; the check before it would pass on an empty list as well.
  EXPECT_NE(std::ranges::find(moves, "INBOX"), moves.end());
}

// Uses up the "Projects" folder made for the suite: after this test neither the old nor the new
// name is left on the server.
TEST_F(AppEngine, RenamesAndDeletesAFolderAfterConfirmation) {
  auto app = loaded_app();
  ASSERT_TRUE(has_folder(app->state(), "Projects"));
  app->click("[data-on-click='open-settings']");
  app->click("[data-on-click='begin-rename-folder'][data-arg='Projects']");
  app->focus("[data-on-input='rename-folder-input']");
  // The field starts with the old name. The caret goes to its end and eight backspaces remove the
  // eight letters of "Projects", so that "Plans" replaces the name instead of extending it.
  app->page().press_key(GDK_KEY_End);
  for (int i = 0; i < 8; ++i) app->page().press_key(GDK_KEY_BackSpace);
  app->type("Plans");
  ASSERT_TRUE(app->wait_for([](const Vandorelle& s) { return s.folder_rename && s.folder_rename->second == "Plans"; }));
  app->click("[data-on-click='confirm-rename-folder']");
  ASSERT_TRUE(app->wait_for([](const Vandorelle& s) { return has_folder(s, "Plans"); })) << app->state().status;
  // The app's list has changed by now; asking the server shows that the rename was carried out
  // there too.
  auto folders = server_folders();
  EXPECT_NE(std::ranges::find(folders, "Plans"), folders.end());
  EXPECT_EQ(std::ranges::find(folders, "Projects"), folders.end());

  app->click("[data-on-click='request-delete-folder'][data-arg='Plans']");
  ASSERT_TRUE(app->wait_for([](const Vandorelle& s) { return s.pending_folder_delete == "Plans"; }));
  EXPECT_EQ(app->state().status, "Click Confirm to delete this folder.");
  EXPECT_EQ(server_folders(), folders);  // nothing happens before the confirmation
  app->click("[data-on-click='confirm-delete-folder']");
  ASSERT_TRUE(app->wait_for([](const Vandorelle& s) { return !has_folder(s, "Plans"); })) << app->state().status;
  folders = server_folders();
  EXPECT_EQ(std::ranges::find(folders, "Plans"), folders.end());
}

TEST_F(AppEngine, ExportsTheLogsToTheChosenFile) {
  AppPage app(g_run->data() / "export", {});
  const fs::path chosen = g_run->data() / "chosen" / "my-logs.zip";
  fs::create_directories(chosen.parent_path());
  // The fake desktop answers the save dialog with this path, so no real dialog opens.
  app.desktop().save_to = chosen.string();
  app.click("[data-on-click='open-settings']");
  app.click("[data-on-click='settings-app-tab']");
  app.click("[data-on-click='export-logs']");
  // A failed export sets a status as well, so this only says that the export has ended. Opening
  // the archive decides whether it worked.
  ASSERT_TRUE(app.wait_for([](const Vandorelle& s) { return !s.status.empty(); }));
  EXPECT_EQ(app.desktop().suggested.size(), 1u);

  int error = 0;
  zip_t* archive = zip_open(chosen.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr) << app.state().status;
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  ASSERT_GT(entries, 0);
  std::string text;
  for (zip_int64_t i = 0; i < entries; ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, i, 0, &stat);
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    ASSERT_NE(file, nullptr);
    // stat.size is the unpacked size, so one read is expected to fill the buffer exactly.
    std::string bytes(stat.size, '\0');
    EXPECT_EQ(zip_fread(file, bytes.data(), stat.size), static_cast<zip_int64_t>(stat.size));
    zip_fclose(file);
    text += bytes;
  }
  zip_close(archive);
  EXPECT_NE(text.find("update message="), std::string::npos) << "the run's log lines are in the archive";
}

TEST_F(AppEngine, OffersAnUpdateFromTheReleaseHost) {
  auto peer = vandorelle::testing::HttpsPeer::from_environment();
  if (!peer) GTEST_SKIP() << "run inside with-https-server";
  // Can be called again to replace the manifest with other release notes. The address is put into
  // the JSON as it is, so it must not contain quotes or backslashes.
  auto publish = [&](const std::string& notes) {
    peer->put("/downloads/latest.json",
              R"({"schema_version": 1, "tag": "v9.9.9", "notes_url": ")" + notes + R"(", "assets": [)"
              R"({"name": "vandorelle-x86_64-unknown-linux-gnu.tar.xz", "url": ")" + peer->url("/a.tar.xz") + R"("},)"
              R"({"name": "vandorelle-x86_64-unknown-linux-gnu.tar.xz.sha256", "url": ")" + peer->url("/a.sha256") +
              R"("}]})");
  };
  // The download is plain text and no archive, so the installation has to end in the error that
  // the test waits for later.
  peer->put("/a.tar.xz", "not an archive");
  peer->put("/a.sha256", std::string(64, '0'));
  const std::string notes = peer->url("/notes");
  publish(notes);
  AppPage app(g_run->data() / "update", {}, peer->url("/downloads/latest.json"));
  testing::trust_test_servers();
  app.click("[data-on-click='open-settings']");
  app.click("[data-on-click='settings-app-tab']");
  app.click("[data-on-click='check-for-update']");
  ASSERT_TRUE(app.wait_for([](const Vandorelle& s) { return s.update_state.available.has_value(); }))
      << app.state().status;
  EXPECT_EQ(app.page().eval("document.querySelector('.update-banner span').textContent"),
            "\"Vandorelle v9.9.9 is available.\"");

  app.click(".update-banner a");
  // The opened link is recorded outside the state, so the condition looks there and ignores its
  // argument.
  ASSERT_TRUE(app.wait_for([&](const Vandorelle&) { return !app.outside().opened.empty(); }));
  EXPECT_EQ(app.outside().opened, std::vector<std::string>{notes});

  app.click("[data-on-click='install-update']");
  // Waits for the error together with the end of the installation, so the banner is looked at in
  // its final form.
  ASSERT_TRUE(app.wait_for([](const Vandorelle& s) { return s.update_state.error && !s.update_state.installing; }));
  EXPECT_TRUE(app.has(".update-error"));
  app.click("[data-on-click='dismiss-update']");
  ASSERT_TRUE(app.wait_for([](const Vandorelle& s) { return s.update_state.dismissed; }));
  EXPECT_TRUE(app.has(".update-banner [data-on-click='install-update']"));  // the error keeps the offer in view

  // Release notes that are not https are never opened.
  publish("http://127.0.0.1/notes");
  app.click("[data-on-click='check-for-update']");
  // The first manifest's address cannot satisfy this: "https:" has an s where "http:" has its
  // colon. The wait therefore ends only with the second manifest.
  ASSERT_TRUE(app.wait_for([](const Vandorelle& s) {
    return s.update_state.available && s.update_state.available->notes_url.starts_with("http:");
  }));
  app.click(".update-banner a");
  app.click("[data-on-click='dismiss-update']");  // handled after the link's click
  ASSERT_TRUE(app.wait_for([](const Vandorelle& s) { return s.update_state.dismissed; }));
  EXPECT_EQ(app.outside().opened.size(), 1u);
}

}  // namespace
}  // namespace vandorelle::ui
