/*
 * Boots the app on a private data folder with in-memory secrets and drives its page with real
 * pointer and key input. A page event goes through the router to a dispatch, and the changed state
 * asks the page's runtime for a render. The input helpers first bring their target into view, then
 * run the main loop until the page shows the result, so that steps keep their order.
 */
#include "app/tests/app_engine/app_page.hpp"

#include <gdk/gdkkeysyms.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app-logic/effect/run.hpp"
#include "app/ui/views/routes.hpp"
#include "app/ui/views/views.hpp"
#include "tls/anchors.hpp"

namespace vandorelle::ui::testing {
namespace {

// The accounts reach the app through config.json, so the file is written before the store is
// handed to the boot.
std::pair<Vandorelle, Effects> boot(const std::filesystem::path& data, std::vector<core::model::Account> accounts,
                                    config::secret_store::SecretStoreHandle secrets,
                                    std::shared_ptr<app_logic::state::Outside> outside) {
  config::AppConfig initial;
  initial.accounts = std::move(accounts);
  std::filesystem::create_directories(data);
  config::ConfigStore store(data / "config.json");
  (void)store.save(initial);
  return Vandorelle::boot_with(std::move(store), std::move(secrets), std::move(outside));
}

// A JSON string is also a valid JavaScript literal, so selectors with quotes can be put into a
// script.
std::string quoted(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

std::string slurp(const char* path) {
  if (path == nullptr) return {};
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

void trust_test_servers() {
  // An unset variable adds nothing. The line break keeps the two certificates apart when the first
  // file does not end with one.
  tls::replace_anchors_for_testing(slurp(std::getenv("VANDORELLE_TEST_CA")) + "\n" +
                                   slurp(std::getenv("VANDORELLE_TEST_HTTPS_CA")));
}

AppPage::AppPage(const std::filesystem::path& data, std::vector<core::model::Account> accounts,
                 std::string manifest_url)
    : secrets_(std::make_shared<app_logic::testing::MemorySecretStore>()),
      outside_(std::make_shared<app_logic::testing::RecordingOutside>()),
      desktop_(std::make_shared<app_logic::effect::testing::FakeDesktop>()),
      ctx_([&] {
        app_logic::effect::Services services{secrets_, desktop_, std::move(manifest_url)};
        services.search_debounce = std::chrono::milliseconds(50);
        // Stored before the boot, so that the passwords are there for the first refresh.
        for (const auto& account : accounts) {
          (void)secrets_->set(account.id, config::secret_store::SecretKind::Imap, "testpass");
        }
        return boot_with_dispatcher(boot(data, accounts, secrets_, outside_), effects_.spawner(services));
      }()) {
  page_ = std::make_unique<PageHarness>([state = ctx_.state] { return Root(state->get()); });
  page_->on_event([router = app_router(), ctx = ctx_](const Event& event) {
    if (auto message = router.route(event)) ctx.dispatch(std::move(*message));
  });
  ctx_.state->subscribe([runtime = &page_->runtime()](const Vandorelle&) { runtime->request_render(); });
}

AppPage::~AppPage() {
  // No effect may be left running when the page goes. The page is last because the state's
  // subscription holds a plain pointer to its runtime.
  ctx_.effects.close();
  effects_.wait();
  page_.reset();
}

bool AppPage::wait_for(const std::function<bool(const Vandorelle&)>& done) {
  const bool ok = run_until([&] { return done(state()); });
  settle();
  return ok;
}

void AppPage::settle() { page_->render(); }

// The web view queues mouse and key events apart: each step waits until the
// page has acted on it, so that keys never overtake a click.
void AppPage::click(std::string_view selector) {
  reveal(selector);
  // Counted before the click, so that an event reported at once is not missed.
  const std::size_t before = page_->events().size();
  page_->click(selector);
  run_until([&] { return page_->events().size() > before; });
}

void AppPage::focus(std::string_view selector) {
  reveal(selector);
  page_->click(selector);
  const std::string focused = "document.activeElement === document.querySelector(" + quoted(selector) + ")";
  run_until([&] { return page_->eval(focused) == "true"; });
}

void AppPage::type(std::string_view text) {
  for (const char c : text) page_->press_key(gdk_unicode_to_keyval(static_cast<unsigned char>(c)));
  const std::string typed = "(() => { const el = document.activeElement; return el.value ?? el.textContent; })()";
  // Compares only the end, since the field may have held text before.
  run_until([&] { return nlohmann::json::parse(page_->eval(typed)).get<std::string>().ends_with(text); });
}

void AppPage::type_into(std::string_view selector, std::string_view text) {
  focus(selector);
  // The click leaves the caret where it landed, perhaps inside existing text.
  page_->press_key(GDK_KEY_End);
  type(text);
}

// Waits for the element and scrolls it into the window, as the user would
// before clicking it.
void AppPage::reveal(std::string_view selector) {
  settle();
  run_until([&] { return present(selector); });
  // The trailing 0 gives the script a plain number as its result.
  page_->eval("document.querySelector(" + quoted(selector) + ").scrollIntoView({block: 'center'}), 0");
}

bool AppPage::present(std::string_view selector) {
  return page_->eval("document.querySelector(" + quoted(selector) + ") !== null") == "true";
}

// Looks once after a render; unlike reveal, it does not wait for the element to appear.
bool AppPage::has(std::string_view selector) {
  settle();
  return present(selector);
}

}  // namespace vandorelle::ui::testing
