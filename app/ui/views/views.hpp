#pragma once
// The views of the window: pure functions of the application state. Each
// region has its own file; the frame (root, sidebar, account view, dialogs)
// places them.

#include <string>
#include <vector>

#include "app-logic/state/vandorelle.hpp"
#include "app/ui/node.hpp"

namespace vandorelle::ui {

using app_logic::state::Vandorelle;

// The whole page: the stylesheet and the themed frame.
std::vector<Node> Root(const Vandorelle& state);
// The selected account: toolbar, progress, list beside chat, status line.
Node AccountBody(const Vandorelle& state);
// The greeting shown while there is no account to show.
Node empty_state();
// The search box of the account toolbar.
Node SearchBox(const Vandorelle& state);

// "width: 37.5%;": fetched ÷ to-fetch as a 32-bit float, capped to [0, 100].
std::string progress_width(std::uint64_t fetched, std::uint64_t to_fetch);

namespace sidebar {
Node Sidebar(const Vandorelle& state);

// One account button: the account's index, its letter, whether it is marked.
struct AccountButton {
  std::size_t index;
  std::string glyph;
  bool selected;
  friend bool operator==(const AccountButton&, const AccountButton&) = default;
};
std::vector<AccountButton> account_buttons(const Vandorelle& state);
}  // namespace sidebar

// The letter shown for an account icon (also by the icon picker): the first
// letter of the icon's lower-case name, upper-cased ("F" for the fox).
std::string icon_letter(core::model::Icon icon);
namespace list {
Node ConversationList(const Vandorelle& state);
}
namespace chat {
Node ChatPane(const Vandorelle& state);
}
namespace update_banner {
Node UpdateBanner(const Vandorelle& state);
}
namespace forms {
Node AddForm(const Vandorelle& state);
}
namespace settings {
Node SettingsPage(const Vandorelle& state);
}

// The three confirmation dialogs; each is absent unless its condition holds.
std::vector<Node> dialogs(const Vandorelle& state);

}  // namespace vandorelle::ui
