#pragma once
// The window's page as the program builds it: the root view in the real web
// view, page events routed to the real dispatcher, effects carried out by the
// real effect runner on their workers; secrets in memory, the desktop's
// dialogs and the opening of links recorded.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app-logic/tests/effect_desktop_fake.hpp"
#include "app-logic/tests/support/fakes.hpp"
#include "app/app_ctx.hpp"
#include "app/tests/engine/effects_in_flight.hpp"
#include "app/tests/engine/harness.hpp"
#include "tests/support/temp_dir.hpp"

namespace vandorelle::ui::testing {

class AppPage {
 public:
  // Boots on a private data folder holding `accounts` (passwords in memory).
  AppPage(const std::filesystem::path& data, std::vector<core::model::Account> accounts,
          std::string manifest_url = "https://127.0.0.1:1/none");
  ~AppPage();

  const Vandorelle& state() const { return ctx_.state->get(); }
  PageHarness& page() { return *page_; }
  app_logic::testing::MemorySecretStore& secrets() { return *secrets_; }
  app_logic::testing::RecordingOutside& outside() { return *outside_; }
  app_logic::effect::testing::FakeDesktop& desktop() { return *desktop_; }

  // Runs the main loop until the state satisfies `done`, then lets the page
  // catch up with the last render.
  bool wait_for(const std::function<bool(const Vandorelle&)>& done);
  // Renders now and waits for the page to apply it.
  void settle();
  // A real click on the first element matching `selector`, once it is
  // there; returns when the page has reported the click.
  void click(std::string_view selector);
  // A real click into a field; returns when it has the focus.
  void focus(std::string_view selector);
  // Focuses the field by a click, puts the caret at its end and types `text`.
  void type_into(std::string_view selector, std::string_view text);
  // Types into the focused field; returns when the field shows the text.
  void type(std::string_view text);
  bool has(std::string_view selector);

 private:
  bool present(std::string_view selector);
  void reveal(std::string_view selector);

  std::shared_ptr<app_logic::testing::MemorySecretStore> secrets_;
  std::shared_ptr<app_logic::testing::RecordingOutside> outside_;
  std::shared_ptr<app_logic::effect::testing::FakeDesktop> desktop_;
  EffectsInFlight effects_;  // before ctx_, which it starts effects for
  AppCtx ctx_;
  std::unique_ptr<PageHarness> page_;
};

// Makes the test mail server's and the release host's CAs the trust anchors.
void trust_test_servers();

}  // namespace vandorelle::ui::testing
