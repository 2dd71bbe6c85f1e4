/*
 * Builds the column of account buttons, with the add, theme and settings buttons below it.
 * account_buttons first reduces the state to plain comparable values, and Sidebar turns these into
 * nodes whose clicks go through the frame's routes.
 */
#include <array>
#include <string_view>

#include "app-logic/format/format.hpp"
#include "app/ui/views/actions.hpp"
#include "app/ui/views/views.hpp"

namespace vandorelle::ui {

std::string icon_letter(core::model::Icon icon) {
  // The order must follow the numeric values of the icon enum: value 0 reads "fox", 2 reads "owl".
  // A value past the end becomes an empty name instead of an out-of-range read.
  static constexpr std::array<std::string_view, 10> kNames = {"fox",     "cat",   "owl",   "panda",  "penguin",
                                                              "koala",   "tiger", "rabbit", "frog",  "bear"};
  const auto index = static_cast<std::size_t>(icon);
  return app_logic::format::icon_glyph(index < kNames.size() ? kNames[index] : "");
}

namespace sidebar {

std::vector<AccountButton> account_buttons(const Vandorelle& state) {
  std::vector<AccountButton> buttons;
  const auto& accounts = state.config.accounts;
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    // While the add-account form is open no button is marked. Otherwise, with two accounts and
    // selected_account at 1, the marks are false, true.
    buttons.push_back({i, icon_letter(accounts[i].icon), !state.form_visible && state.selected_account == i});
  }
  return buttons;
}

namespace {

Node theme_button(config::Theme theme) {
  // Title and glyph show the theme a click leads to, not the current one.
  const bool light = theme == config::Theme::Light;
  return el("button")
      .cls("icon-btn")
      .attr("title", light ? "Switch to dark theme" : "Switch to light theme")
      .on_click(actions::kToggleTheme)
      .text(light ? "🌙" : "☀");
}

}  // namespace

Node Sidebar(const Vandorelle& state) {
  Node column = el("div").cls("panel sidebar");
  for (const AccountButton& b : account_buttons(state)) {
    const std::string index = std::to_string(b.index);
    column.append(el("button")
                      .key(index)
                      .cls(b.selected ? "icon-btn primary" : "icon-btn")
                      .on_click(actions::kSelectAccount)
                      .arg(index)
                      .text(b.glyph));
  }
  column.append(el("button").cls("icon-btn").style("font-size: 24px;").on_click(actions::kShowAddAccount).text("+"));
  column.append(el("span").style("flex: 1;"));
  column.append(theme_button(state.config.theme));
  column.append(el("button").cls("icon-btn").attr("title", "Settings").on_click(actions::kOpenSettings).text("⚙"));
  return column;
}

}  // namespace sidebar
}  // namespace vandorelle::ui
