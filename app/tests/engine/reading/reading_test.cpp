// The reading views on the real program state, dispatcher and effect runner,
// against the test mail server, in the real web view with real input events:
// open a conversation, load older messages, select and move, reply (and keep
// a reply being typed), rename from the context menu, and hostile mail shown
// as text.

#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

#include "app-logic/effect/run.hpp"
#include "app-logic/tests/effect_desktop_fake.hpp"
#include "app-logic/tests/support/fakes.hpp"
#include "app/app_ctx.hpp"
#include "app/tests/engine/effects_in_flight.hpp"
#include "app/tests/engine/harness.hpp"
#include "app/ui/views/routes.hpp"
#include "app/ui/views/views.hpp"
#include "tests/support/mail_server_client.hpp"
#include "tests/support/temp_dir.hpp"

namespace vandorelle::ui {
namespace {

using Json = nlohmann::json;

std::string js_string(std::string_view text) { return Json(std::string(text)).dump(); }

// A mail from `from` to the test user at 10:`minute` on a fixed day.
std::string mail(const std::string& id, const std::string& from, const std::string& subject, int minute,
                 const std::string& body, const std::string& extra = "Content-Type: text/plain; charset=utf-8\r\n") {
  const std::string date = "Tue, 15 Dec 2026 10:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) +
                           ":00 +0000";
  return vandorelle::testing::test_mail(id, from, subject, date, body, extra);
}

class Reading : public ::testing::Test, protected vandorelle::testing::MailServerClient {
 protected:
  void SetUp() override {
    if (!testing::display_available()) GTEST_SKIP() << "no display: run through tests/support/with-xvfb";
    if (!vandorelle::testing::mail_server_running()) GTEST_SKIP() << "run inside tests/support/with-mailserver";
    ASSERT_NO_FATAL_FAILURE(use_test_server(data.path(), *secrets));
    account.retention = core::model::RetentionWindow::AllTime;
  }
  void TearDown() override {
    page.reset();
    if (ctx) ctx->effects.close();
    effects.wait();
  }


  // The program as the window runs it: booted on a private configuration,
  // effects on their workers, page events routed to messages.
  void start() {
    config::AppConfig initial;
    initial.accounts = {account};
    config::ConfigStore store(data.path() / "config.json");
    ASSERT_TRUE(store.save(initial));
    app_logic::effect::Services services{secrets, desktop};
    ctx = boot_with_dispatcher(Vandorelle::boot_with(store, secrets, outside),
                               effects.spawner(services));
    page = std::make_unique<testing::PageHarness>([state = ctx->state] { return Root(state->get()); });
    page->on_event([router = app_router(), c = *ctx](const Event& e) {
      if (auto message = router.route(e)) c.dispatch(std::move(*message));
    });
    ctx->state->subscribe([this](const Vandorelle&) { page->runtime().request_render(); });
    page->runtime().request_render();
    page->eval("window.mouseReleases = 0; addEventListener('mouseup', () => ++window.mouseReleases, true); true");
  }
  const Vandorelle& state() const { return ctx->state->get(); }

  bool page_true(const std::string& expression) { return page->eval(expression) == "true"; }
  void wait_page(const std::string& expression) {
    ASSERT_TRUE(testing::run_until([&] { return page_true(expression); }))
        << expression << "\nstatus: " << state().status
        << "\npage: " << page->eval("document.getElementById('main').innerText.slice(0, 1500)");
  }
  int count(const std::string& selector) { return std::stoi(page->eval("document.querySelectorAll(" + js_string(selector) + ").length")); }

  // The row whose label contains `text`, as a selector, once it is listed.
  std::string row_of(const std::string& text) {
    const std::string find = "Array.from(document.querySelectorAll('.conv-list > .conv-row')).findIndex((r) => "
                             "r.textContent.includes(" + js_string(text) + "))";
    wait_page(find + " >= 0");
    return ".conv-list > .conv-row:nth-child(" + std::to_string(std::stoi(page->eval(find)) + 1) + ")";
  }
  // The row of `peer` once the list holds still: the same row in the same
  // place across two drawn frames, no patch on its way.
  std::string settled_row_of(const std::string& peer) {
    const auto place = [&](const std::string& row) {
      return row + page->eval("JSON.stringify(document.querySelector(" + js_string(row) + ").getBoundingClientRect())");
    };
    for (int round = 0; round < 100; ++round) {
      const std::string row = row_of(peer);
      const std::string before = place(row);
      page->settle();
      if (page->shell().patches_in_flight() == 0 && place(row_of(peer)) == before) return row;
    }
    ADD_FAILURE() << "the list never held still";
    return row_of(peer);
  }
  bool is_open(const std::string& peer) {
    const auto open = state().selected_conv();
    return open && open->label().find(peer) != std::string::npos;
  }
  // Clicks the row of `peer` until its chat opens: a list redrawn between
  // finding the row and the click leaves the pointer on another place.
  void open(const std::string& peer) {
    for (int attempt = 0; attempt < 3 && !is_open(peer); ++attempt) {
      const std::string row = settled_row_of(peer);
      const std::string releases = page->eval("window.mouseReleases");
      page->click(row);
      // Page messages arrive in order: once the page has seen the release,
      // its click's message has reached the state.
      wait_page("window.mouseReleases > " + releases);
    }
    wait_page("document.querySelector('.chat-title') !== null && "
              "document.querySelector('.chat-title').textContent.includes(" + js_string(peer) + ")");
  }
  // The first bubble row of the thread whose text contains `text`.
  std::string bubble_row(const std::string& text) {
    const std::string find = "Array.from(document.querySelectorAll('.chat-scroll > div')).findIndex((r) => "
                             "r.textContent.includes(" + js_string(text) + "))";
    wait_page(find + " >= 0");
    return ".chat-scroll > div:nth-child(" + std::to_string(std::stoi(page->eval(find)) + 1) + ")";
  }
  // Chooses the option `value` of a select by keyboard, as a user would
  // without opening its list: each arrow key changes the choice.
  void choose(const std::string& select, const std::string& value) {
    const std::string el = "document.querySelector(" + js_string(select) + ")";
    const int target = std::stoi(page->eval("Array.from(" + el + ".options).findIndex((o) => o.value === " +
                                            js_string(value) + ")"));
    ASSERT_GE(target, 0) << value;
    page->eval(el + ".focus(); true");
    const int from = std::max(0, std::stoi(page->eval(el + ".selectedIndex")));
    for (int i = from; i < target; ++i) page->press_key(GDK_KEY_Down);
    for (int i = from; i > target; --i) page->press_key(GDK_KEY_Up);
  }
  void type(std::string_view text) {
    for (const char c : text) page->press_key(gdk_unicode_to_keyval(static_cast<guint32>(c)));
  }

  vandorelle::testing::TempDir data;
  std::shared_ptr<app_logic::testing::MemorySecretStore> secrets =
      std::make_shared<app_logic::testing::MemorySecretStore>();
  std::shared_ptr<app_logic::effect::testing::FakeDesktop> desktop =
      std::make_shared<app_logic::effect::testing::FakeDesktop>();
  std::shared_ptr<app_logic::testing::RecordingOutside> outside = std::make_shared<app_logic::testing::RecordingOutside>();
  testing::EffectsInFlight effects;
  std::optional<AppCtx> ctx;
  std::unique_ptr<testing::PageHarness> page;
};

TEST_F(Reading, OpenLoadOlderSelectAndMove) {
  for (int i = 0; i < 25; ++i) {
    append("INBOX", mail("older-" + std::to_string(i) + "@t", "Olga <olga@example.org>", "Note " + std::to_string(i), i,
                         "Body of note " + std::to_string(i)));
  }
  start();
  // The folder's own view: the test server also lists every message in a
  // virtual all-mail folder, which the unified view would show twice.
  wait_page("Array.from(document.querySelectorAll('.toolbar select option')).some((o) => o.value === 'INBOX')");
  choose(".toolbar select", "INBOX");
  wait_page("document.querySelector('.toolbar select').value === 'INBOX'");
  open("Olga");
  wait_page("document.querySelectorAll('.bubble').length >= 10");
  wait_page("document.querySelector('.chat-scroll').textContent.includes('Body of note 24')");
  const int before = count(".bubble");

  // Scrolling the thread to its top brings the sentinel into view.
  // Synthetic wheel and key events do not scroll the thread under Xvfb: the
  // thread is scrolled in the page, and the watcher sees the sentinel.
  page->eval("document.getElementById('chat-older-sentinel').scrollIntoView(); true");
  wait_page("document.querySelectorAll('.bubble').length > " + std::to_string(before));
  wait_page("document.querySelector('.chat-scroll').textContent.includes('Body of note " +
            std::to_string(24 - before) + "')");

  page->eval("document.querySelector('.chat-scroll > div').scrollIntoView(); true");  // back down to the newest
  page->click(".chat-pane .toolbar button:not(.mobile-back)");
  wait_page("document.querySelectorAll('.chat-scroll input[type=checkbox]').length > 0");
  EXPECT_TRUE(page_true("document.querySelector('.chat-pane .toolbar select').disabled"));
  page->click(bubble_row("Note 24") + " input[type=checkbox]");
  page->click(bubble_row("Note 23") + " input[type=checkbox]");
  wait_page("!document.querySelector('.chat-pane .toolbar select').disabled");
  ASSERT_EQ(state().checked.size(), 2u);
  EXPECT_TRUE(state().checked.contains("older-24@t"));
  EXPECT_TRUE(state().checked.contains("older-23@t"));

  const std::string first_folder = "Archive";
  choose(".chat-pane .toolbar select", first_folder);
  ASSERT_TRUE(testing::run_until([&] { return holds(first_folder, "<older-24@t>"); }))
      << first_folder << "\nstatus: " << state().status << "\nchecked: " << state().checked.size()
      << "\nbatch: " << state().batch_mode << " open: " << state().selected_conversation.has_value()
      << "\nselect: " << page->eval("document.querySelector('.chat-pane .toolbar select').value")
      << " focused: " << page->eval("document.activeElement.tagName");
  EXPECT_TRUE(holds(first_folder, "<older-23@t>"));
  EXPECT_FALSE(holds("INBOX", "<older-24@t>"));
  EXPECT_TRUE(holds("INBOX", "<older-22@t>"));
}

TEST_F(Reading, TypeAndSendAReplyThatShowsAfterTheReload) {
  append("INBOX", mail("reply-1@t", "Rita <test2@localhost>", "Question", 1, "Are you coming?"));
  start();
  open("Rita");
  page->click("#composer-input");
  type("On my way");
  wait_page("document.getElementById('composer-input').value === 'On my way'");
  EXPECT_EQ(state().composer_text, "On my way");
  EXPECT_TRUE(testing::run_until([&] { return state().composer_focused; }));
  page->click(".composer button.primary");
  ASSERT_TRUE(testing::run_until([&] { return state().status == "Reply sent."; })) << state().status;
  wait_page("document.getElementById('composer-input').value === ''");
  ASSERT_TRUE(testing::run_until([&] { return holds("Sent", "Re: Question"); }));
  wait_page("Array.from(document.querySelectorAll('.bubble.outgoing')).some((b) => b.textContent.includes('On my way'))");
}

// A reply being typed stays with its conversation: switching to another chat
// and back, or clicking its own row, shows it again; a sent one is gone.
TEST_F(Reading, ATypedReplyWaitsForItsConversation) {
  append("INBOX", mail("draft-1@t", "Rita <test2@localhost>", "Question", 5, "Are you coming?"));
  append("INBOX", mail("draft-2@t", "Otto <otto@example.org>", "Other", 6, "Unrelated"));
  start();
  const std::string field = "document.getElementById('composer-input').value";
  open("Rita");
  page->click("#composer-input");
  type("Half a reply");
  wait_page(field + " === 'Half a reply'");
  ASSERT_TRUE(testing::run_until([&] { return state().composer_text == "Half a reply"; }));

  open("Otto");
  wait_page(field + " === ''");
  open("Rita");
  wait_page(field + " === 'Half a reply'");

  const std::string releases = page->eval("window.mouseReleases");
  page->click(settled_row_of("Rita"));
  wait_page("window.mouseReleases > " + releases);
  page->settle();
  EXPECT_EQ(state().composer_text, "Half a reply");
  EXPECT_EQ(Json::parse(page->eval(field)), "Half a reply");

  page->click(".composer button.primary");
  ASSERT_TRUE(testing::run_until([&] { return state().status == "Reply sent."; })) << state().status;
  wait_page(field + " === ''");
  open("Otto");
  open("Rita");
  page->settle();
  EXPECT_EQ(Json::parse(page->eval(field)), "");
  EXPECT_TRUE(state().composer_text.empty());
}

// A refresh that brings newer mail from another address of the same company
// leaves the half-typed reply addressed as it was.
TEST_F(Reading, ARefreshLeavesAHalfTypedReplysRecipients) {
  append("INBOX", mail("acme-1@t", "Acme Sales <sales@acme.com>", "Offer", 7, "Our offer"));
  start();
  open("Acme");
  page->click("#composer-input");
  type("Tell me more");
  wait_page("document.getElementById('composer-input').value === 'Tell me more'");
  ASSERT_TRUE(testing::run_until([&] { return state().composer_text == "Tell me more"; }));
  const std::string to = "document.querySelector('#composer-panel select').value";
  wait_page(to + " === 'sales@acme.com'");

  append("INBOX", mail("acme-2@t", "Acme Support <support@acme.com>", "Ticket", 8, "Your ticket"));
  const std::string refresh = "button[data-on-click=refresh-all]";
  wait_page("!document.querySelector('" + refresh + "').disabled");
  page->click(refresh);
  wait_page("document.querySelector('.chat-scroll').textContent.includes('Your ticket')");
  page->settle();
  EXPECT_EQ(Json::parse(page->eval(to)), "sales@acme.com");
  EXPECT_EQ(Json::parse(page->eval("document.getElementById('composer-input').value")), "Tell me more");
}

TEST_F(Reading, RenameFromTheContextMenu) {
  append("INBOX", mail("rename-1@t", "Ralf <ralf@example.org>", "Hi", 2, "Hello"));
  start();
  // Held still first: a list redrawn between finding the row and the click
  // would put another conversation under the pointer.
  const std::string row = settled_row_of("Ralf");
  const std::string label = Json::parse(page->eval("document.querySelector('" + row + " .conv-label').textContent"));
  page->click(row, 3);
  wait_page("document.querySelector('.conv-list .context-menu') !== null");
  EXPECT_EQ(state().selected_conversation, std::nullopt);  // a right click selects nothing
  page->click(".conv-list .context-menu button:nth-child(2)");
  wait_page("document.activeElement && document.activeElement.classList.contains('conv-rename-edit')");
  EXPECT_EQ(Json::parse(page->eval("document.activeElement.value")), label);
  page->press_key(GDK_KEY_End);
  type(" & co");
  page->press_key(GDK_KEY_Return);
  wait_page("document.querySelector('.conv-rename-edit') === null");
  wait_page("Array.from(document.querySelectorAll('.conv-label')).some((l) => l.textContent === " +
            js_string(label + " & co") + ")");
  const auto saved = config::ConfigStore(data.path() / "config.json").load();
  ASSERT_TRUE(saved);
  const auto titled = std::ranges::find_if(saved->custom_titles, [&](const auto& t) { return t.second == label + " & co"; });
  EXPECT_NE(titled, saved->custom_titles.end());
}

TEST_F(Reading, HostileMailIsShownAsText) {
  const std::string subject = "<img src=x onerror=\"window.ran=1\">";
  const std::string file = "a\"b' onmouseover=\"window.ran=2.pdf";
  const std::string link_text = "</a><img src=x onerror=window.ran=3>";
  const std::string body =
      "--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>see <a href=\"https://example.org/x\">" +
      std::string("&lt;/a&gt;&lt;img src=x onerror=window.ran=3&gt;") +
      "</a></p>\r\n--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"a\\\"b' "
      "onmouseover=\\\"window.ran=2.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n--b--";
  append("INBOX", mail("hostile-1@t", "Eve <eve@example.org>", subject, 3, body,
                       "Content-Type: multipart/mixed; boundary=\"b\"\r\n"));
  start();
  open("Eve");
  wait_page("document.querySelector('.chat-scroll a[data-on-click=open-link]') !== null");
  EXPECT_TRUE(page_true("document.querySelector('.bubble').textContent.includes(" + js_string(subject) + ")"));
  // The attachment's chip may be drawn in a later patch than the body's link.
  wait_page("document.querySelector('.bubble').textContent.includes(" + js_string(file) + ")");
  EXPECT_EQ(Json::parse(page->eval("document.querySelector('.chat-scroll a[data-on-click=open-link]').textContent")),
            link_text);
  EXPECT_EQ(count("#main img"), 0);
  EXPECT_EQ(page->eval("typeof window.ran"), "\"undefined\"");

  // The link opens only through the state, which hands it to the desktop.
  page->click(".chat-scroll a[data-on-click=open-link]");
  ASSERT_TRUE(testing::run_until([&] { return !outside->opened.empty(); }));
  EXPECT_EQ(outside->opened, std::vector<std::string>{"https://example.org/x"});
  EXPECT_EQ(page->eval("location.href.startsWith('vandorelle:')"), "true");

  // Remote content needs consent: cancelling the dialog opens nothing.
  page->click(".bubble > span:last-child > button");
  wait_page("document.querySelector('.modal-backdrop') !== null");
  page->click(".modal-actions button:nth-child(2)");
  wait_page("document.querySelector('.modal-backdrop') === null");
  EXPECT_TRUE(desktop->browsed.empty());
}

// Every link shows its target; one whose text names another host asks
// first, naming the host it really leads to.
TEST_F(Reading, LinksShowTheirTargetAndMisleadingOnesAsk) {
  const std::string honest = "https://www.example-bank.com/login";
  const std::string real = "https://www.example-bank.com.attacker.example/login";
  const std::string body = "<p><a href=\"" + honest + "\">our bank</a> and <a href=\"" + real +
                           "\">https://www.example-bank.com/</a></p>";
  append("INBOX", mail("links-1@t", "Mallory <mallory@example.org>", "Links", 4, body,
                       "Content-Type: text/html; charset=utf-8\r\n"));
  start();
  open("Mallory");
  const std::string honest_link = ".chat-scroll a[data-on-click=open-link]";
  const std::string asking_link = ".chat-scroll a[data-on-click=request-open-link]";
  wait_page("document.querySelector('" + asking_link + "') !== null");
  EXPECT_EQ(Json::parse(page->eval("document.querySelector('" + honest_link + "').title")), honest);
  EXPECT_EQ(Json::parse(page->eval("document.querySelector('" + asking_link + "').title")), real);

  page->click(asking_link);
  wait_page("document.querySelector('.modal-backdrop') !== null");
  EXPECT_TRUE(page_true("document.querySelector('.modal').textContent.includes('www.example-bank.com.attacker.example')"));
  page->click(".modal-actions button:nth-child(2)");
  wait_page("document.querySelector('.modal-backdrop') === null");
  EXPECT_TRUE(outside->opened.empty());

  page->click(asking_link);
  wait_page("document.querySelector('.modal-backdrop') !== null");
  page->click(".modal-actions button:nth-child(1)");
  ASSERT_TRUE(testing::run_until([&] { return !outside->opened.empty(); }));
  EXPECT_EQ(outside->opened, std::vector<std::string>{real});
  wait_page("document.querySelector('.modal-backdrop') === null");
}

}  // namespace
}  // namespace vandorelle::ui
