// The settings page: the tab column with "Close" beside the card of the
// chosen tab.

#include "app/ui/views/settings_page.hpp"

#include "app/ui/views/account_settings.hpp"
#include "app/ui/views/app_settings.hpp"
#include "app/ui/views/route_kinds.hpp"
#include "app/ui/views/views.hpp"

namespace vandorelle::ui::settings {
namespace {

using app_logic::state::Message;

// The action is reported by the shown tab as well; only the class differs.
Node tab(std::string_view label, std::string_view action, bool shown) {
  return el("button").cls(shown ? "settings-tab primary" : "settings-tab").on_click(action).text(label);
}

}  // namespace

Node SettingsPage(const Vandorelle& state) {
  // This one flag picks the heading, the body and the marked tab, so the three agree.
  const bool account_tab = state.settings_account_tab;
  Node card = el("div").cls("form-card").child(el("h2").text(account_tab ? "Account settings" : "App settings"));
  // The conditional evaluates one branch only, so the other tab's body is not built. Its nodes are
  // moved into the card, not copied.
  for (Node& node : account_tab ? AccountSettingsBody(state) : app_settings::AppSettingsBody(state)) {
    card.append(std::move(node));
  }
  // The status line closes the card under either tab, and its paragraph is there even when the
  // status is empty.
  card.append(el("p").style("font-size: 12px;").text(state.status));
  return el("div").cls("form-page").child(el("div").cls("settings-shell")
                                              .child(el("div")
                                                         .cls("settings-tabs")
                                                         .child(tab("App", actions::kAppTab, !account_tab))
                                                         .child(tab("Account", actions::kAccountTab, account_tab))
                                                         .child(el("span").style("flex: 1;"))
                                                         .child(el("button").on_click(actions::kClose).text("Close")))
                                              .child(std::move(card)));
}

void add_routes(AppRouter& router) {
  // The flag has the sense of settings_account_tab: false for App, true for Account. The fixed
  // helper does not fit here because it can only build a message without arguments.
  router.on(std::string(actions::kAppTab),
            [](const Event&) -> std::optional<Message> { return Message::SelectSettingsTab{false}; });
  router.on(std::string(actions::kAccountTab),
            [](const Event&) -> std::optional<Message> { return Message::SelectSettingsTab{true}; });
  routes::fixed<Message::CloseSettings>(router, actions::kClose);
  // Routes do not depend on the state, so those of both tabs are added whichever is shown.
  add_account_routes(router);
  app_settings::add_routes(router);
}

}  // namespace vandorelle::ui::settings
