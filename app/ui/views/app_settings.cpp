/*
 * Builds the nodes of the application settings tab and registers what its controls do. The body is
 * drawn from the state alone; a click or change is reported as an action name, which the matching
 * route turns into a message for the application. The checkbox therefore shows the configured
 * value and not a copy of its own. An action used in the body needs its route in add_routes as
 * well.
 */
#include "app/ui/views/app_settings.hpp"

#include "app/ui/views/route_kinds.hpp"
#include "app/version.hpp"

namespace vandorelle::ui::app_settings {

using app_logic::state::Message;

std::vector<Node> AppSettingsBody(const Vandorelle& state) {
  std::vector<Node> body;
  body.push_back(el("h3").text("Software update"));
  body.push_back(el("div")
                     .style("display: flex; align-items: center; gap: 12px;")
                     .child(el("span").cls("muted").text("Current version: v" + std::string(kVersion)))
                     .child(el("button").on_click(actions::kCheckNow).text("Check for updates now")));
  body.push_back(el("label")
                     .style("display: flex; align-items: center; gap: 8px; font-size: 13px;")
                     .child(el("input")
                                .attr("type", "checkbox")
                                .flag("checked", state.config.auto_update_check)
                                .on_change(actions::kAutoCheck))
                     .text("Check for updates automatically (daily)"));
  body.push_back(el("h3").text("Diagnostics"));
  body.push_back(el("div")
                     .style("display: flex; gap: 8px;")
                     .child(el("button").on_click(actions::kExportLogs).text("Export logs")));
  return body;
}

void add_routes(AppRouter& router) {
  using Result = std::optional<Message>;
  // A manual check always runs, whatever the daily setting says.
  router.on(std::string(actions::kCheckNow),
            [](const Event&) -> Result { return Message(Message::CheckForUpdate{std::string(kVersion), true}); });
  // Exactly "true" switches the daily check on; other text, the empty string included, switches it
  // off.
  router.on(std::string(actions::kAutoCheck),
            [](const Event& e) -> Result { return Message(Message::SetAutoUpdateCheck{e.value == "true"}); });
  // Exporting needs nothing from the event, so the message type alone describes the route.
  routes::fixed<Message::ExportLogs>(router, actions::kExportLogs);
}

}  // namespace vandorelle::ui::app_settings
