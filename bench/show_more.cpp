// "Show more" of an 18 MB body in the real engine, with the window's views on
// the program's state: the time from the click to the next key press the
// program handles, beside the same figure for opening the conversation (the
// folded body). Each click is a click in the page; the key is pressed as soon
// as the render the click asked for is on its way to the page, and counts as
// handled when the page's message about it reaches the program. Also prints
// the bytes of the patches sent after the click.
//
//   bench_show_more [rounds]   (starts Xvfb when there is no display)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app-logic/tests/support/fakes.hpp"
#include "app/tests/engine/input_events.hpp"
#include "app/tests/engine/page_call.hpp"
#include "app/ui/runtime.hpp"
#include "app/ui/views/routes.hpp"
#include "app/ui/views/views.hpp"
#include "app/ui/web_shell.hpp"
#include "bench/support/display.hpp"

namespace {

using namespace vandorelle::ui;
namespace app = vandorelle::app_logic;
namespace model = vandorelle::core::model;
using app::state::Message;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBodyBytes = 18'000'000;

std::string repeat(std::string_view unit, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + unit.size());
  while (out.size() < bytes) out += unit;
  return out;
}

struct Body {
  const char* name;
  std::string text;
  std::optional<std::string> html;
};

std::vector<Body> bodies() {
  const std::string html = repeat("<p>word <a href=\"https://x.org/\">link</a></p>", kBodyBytes);
  return {
      {"HTML, 18 MB of paragraphs with a link", "word link", html},
      {"plain text, 18 MB of lines", repeat("A line of plain text, one of many in a long body.\n", kBodyBytes), std::nullopt},
      {"plain text, 18 MB of lines with a link", repeat("A line of text and a link https://example.org/page\n", kBodyBytes),
       std::nullopt},
  };
}

model::Message long_mail(const model::Account& account, const Body& body) {
  model::Message m;
  m.id = "<long@bench.example>";
  m.from = {"sender@example.org", std::nullopt};
  m.to = account.own_addresses;
  m.subject = "A long body";
  m.body_text = body.text;
  m.body_html = body.html;
  m.folder = "INBOX";
  m.account_id = account.id;
  m.date = vandorelle::core::DateTime::from_unix(1'790'000'000);
  m.seen = true;
  return m;
}

// The page tells the program of every key pressed, through its own channel.
constexpr const char* kKeyReporter =
    "if (!window.benchKeys) { window.benchKeys = true; document.addEventListener('keydown', (e) => "
    "window.webkit.messageHandlers.vandorelle.postMessage(JSON.stringify({seq: 0, type: 'keydown', "
    "action: 'bench-key', arg: '', value: '', key: e.key, x: 0, y: 0, path: []}))); }";

void call_in_page(WebShell& shell, const std::string& body) {
  bool done = false;
  vandorelle::ui::testing::start_page_call(shell.view(), body.c_str(), &done);
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

// The web view, with the size of each patch sent to it noted.
class NotingSink final : public PageSink {
 public:
  explicit NotingSink(WebShell& shell) : shell_(shell) {}
  void apply(std::string patch_json, std::uint64_t ack) override {
    sizes.push_back(patch_json.size());
    shell_.apply(std::move(patch_json), ack);
  }
  std::vector<std::size_t> sizes;

 private:
  WebShell& shell_;
};

struct Round {
  double to_key = 0;        // ms from the click to the key handled
  double to_sent = 0;       // ms from the click to the patch sent
  double to_laid_out = 0;   // ms from the click to the page laid out after the patch
  std::size_t largest = 0;  // bytes of the largest patch sent after the click
  std::size_t total = 0;    // bytes of all patches sent after the click
};

class Window {
 public:
  explicit Window(const Body& body) {
    auto account = app::testing::test_account("Bench", "me@example.org", model::RetentionWindow::AllTime);
    booted_ = std::make_unique<app::testing::Booted>(std::vector{account});
    state().selected_account = 0;
    model::Conversation c;
    c.participants = {{"sender@example.org", std::nullopt}};
    c.scope = "INBOX";
    c.account_id = account.id;
    c.messages.push_back(long_mail(account, body));
    std::vector<model::Conversation> loaded;
    loaded.push_back(std::move(c));
    (void)state().update(Message::AccountLoaded{account.id, std::move(loaded)});

    shell_ = WebShell::create();
    sink_ = std::make_unique<NotingSink>(*shell_);
    runtime_ = std::make_unique<Runtime>([this] { return Root(state()); }, *sink_);
    runtime_->set_event_handler([this](const Event& e) { on_event(e); });
    shell_->on_message([this](std::string_view json) { runtime_->receive(json); });
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 1280, 1000);
    gtk_container_add(GTK_CONTAINER(window_), shell_->widget());
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
    gtk_widget_grab_focus(shell_->widget());
    shell_->load(runtime_->first_render());
    while (!shell_->loaded()) g_main_context_iteration(nullptr, TRUE);
    call_in_page(*shell_, kKeyReporter);
  }
  ~Window() {
    runtime_.reset();
    gtk_widget_destroy(window_);
  }

  app::state::Vandorelle& state() { return *booted_->state; }

  // Clicks the first element matching `selector` in the page and times the
  // program's answer.
  Round click(const std::string& selector) {
    call_in_page(*shell_, vandorelle::ui::testing::kTwoFrames);
    sink_->sizes.clear();
    keys_ = 0;
    Round r;
    const auto start = Clock::now();
    const auto ms = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
    call_in_page(*shell_, "document.querySelector(" + fmt::format("'{}'", selector) + ").click();");
    // A small patch can be sent and applied while the click is still being
    // made: wait for it to have been sent, not for it to be in flight.
    while (sink_->sizes.empty()) g_main_context_iteration(nullptr, TRUE);
    r.to_sent = ms();
    vandorelle::ui::testing::press_key(shell_->widget(), GDK_KEY_x);
    while (keys_ == 0) g_main_context_iteration(nullptr, TRUE);
    r.to_key = ms();
    while (shell_->patches_in_flight() > 0) g_main_context_iteration(nullptr, TRUE);
    call_in_page(*shell_, "return document.body.offsetHeight;");
    r.to_laid_out = ms();
    for (const std::size_t bytes : sink_->sizes) {
      r.largest = std::max(r.largest, bytes);
      r.total += bytes;
    }
    return r;
  }

 private:
  void on_event(const Event& e) {
    if (e.action == "bench-key") {
      ++keys_;
      return;
    }
    if (auto message = router_.route(e)) {
      (void)state().update(std::move(*message));
      runtime_->request_render();
    }
  }

  std::unique_ptr<app::testing::Booted> booted_;
  std::unique_ptr<WebShell> shell_;
  std::unique_ptr<NotingSink> sink_;
  std::unique_ptr<Runtime> runtime_;
  AppRouter router_ = app_router();
  GtkWidget* window_ = nullptr;
  int keys_ = 0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void report(const char* step, const std::vector<Round>& rounds) {
  std::vector<double> key, sent, laid;
  for (const auto& r : rounds) {
    key.push_back(r.to_key);
    sent.push_back(r.to_sent);
    laid.push_back(r.to_laid_out);
  }
  std::printf("  %-12s click to next handled key %7.0f ms (max %7.0f)  patch sent %6.0f ms  laid out %7.0f ms  "
              "patches %9zu B (largest %9zu B)\n",
              step, median(key), *std::max_element(key.begin(), key.end()), median(sent), median(laid),
              rounds.back().total, rounds.back().largest);
}

void bench_body(const Body& body, int rounds) {
  std::printf("%s\n", body.name);
  std::vector<Round> open, more, less;
  for (int i = 0; i < rounds; ++i) {
    Window window(body);
    open.push_back(window.click(".conv-list .conv-row"));
    more.push_back(window.click(".bubble button[data-on-click=toggle-expanded]"));
    less.push_back(window.click(".bubble button[data-on-click=toggle-expanded]"));
  }
  report("open", open);
  report("Show more", more);
  report("Show less", less);
}

}  // namespace

int main(int argc, char** argv) {
  if (!vandorelle::bench::init_display(argc, argv, "bench_show_more")) return 2;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::printf("the window's views on one conversation holding an 18 MB body, %d rounds, medians\n", rounds);
  for (const Body& body : bodies()) bench_body(body, rounds);
  return 0;
}
