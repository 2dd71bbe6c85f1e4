#include "app/ui/views/views.hpp"

namespace vandorelle::ui::settings {

// Placeholder until the settings page is built.
Node SettingsPage(const Vandorelle&) { return el("div").cls("panel").style("flex: 1;").child(el("h2").text("Settings")); }

}  // namespace vandorelle::ui::settings
