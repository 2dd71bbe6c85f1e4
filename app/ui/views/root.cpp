#include "app/ui/memo.hpp"
#include "app/ui/stylesheet.hpp"
#include "app/ui/views/views.hpp"

namespace vandorelle::ui {
namespace {

// By precedence: the add-account form, the settings page, the greeting when
// there is no account, the account view.
Node main_area(const Vandorelle& state) {
  if (state.form_visible) return forms::AddForm(state);
  if (state.settings_open) return settings::SettingsPage(state);
  if (state.config.accounts.empty()) return empty_state();
  return AccountBody(state);
}

}  // namespace

std::vector<Node> Root(const Vandorelle& state) {
  Node themed = el("div")
                    .cls("theme-root")
                    .attr("data-theme", state.config.theme == config::Theme::Light ? "light" : "dark")
                    .child(update_banner::UpdateBanner(state))
                    .child(el("div")
                               .cls(state.selected_conversation ? "app conv-open" : "app")
                               .child(sidebar::Sidebar(state))
                               .child(main_area(state)));
  for (Node& dialog : dialogs(state)) themed.append(std::move(dialog));
  std::vector<Node> page;
  // The stylesheet never changes: built once, passed over by every diff.
  page.push_back(memo("stylesheet", 0, [] { return el("style").text(stylesheet()); }));
  page.push_back(std::move(themed));
  return page;
}

}  // namespace vandorelle::ui
