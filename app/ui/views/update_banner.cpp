// The strip above the window that offers a newer release, shows its download
// and any installation error, and announces a finished installation.

#include "app/ui/views/update_banner.hpp"

#include "app-logic/urls/urls.hpp"
#include "app/ui/views/route_kinds.hpp"
#include "app/ui/views/views.hpp"
#include "core/text.hpp"

namespace vandorelle::ui::update_banner {
namespace {

using app_logic::state::Message;

Node offer(const app_logic::state::update::UpdateState& update) {
  const updater::UpdateInfo& info = *update.available;
  Node banner = el("div").cls("update-banner");
  banner.append(el("span").text("Vandorelle v" + info.version.to_string() + " is available."));
  banner.append(el("a").attr("href", "#").on_click(actions::kReleaseNotes).arg(info.notes_url).text("Release notes"));
  if (update.error) banner.append(el("span").cls("update-error").text("Update failed: " + *update.error));
  banner.append(el("span").style("flex: 1;"));
  if (update.installing) {
    banner.append(el("span").cls("muted").text("Downloading…"));
    return banner;
  }
  banner.append(el("button").cls("primary").on_click(actions::kInstall).text("Update"));
  banner.append(el("button").on_click(actions::kLater).text("Later"));
  banner.append(el("button").on_click(actions::kSkip).text("Skip this version"));
  return banner;
}

}  // namespace

std::optional<Message> release_notes_link(std::string_view url) {
  auto link = app_logic::urls::openable_link(url);
  if (!link || !core::text::ascii_lower(*link).starts_with("https://")) return std::nullopt;
  return Message(Message::OpenLink{std::move(*link)});
}

// Keyed, and an empty slot when there is no banner, so that the frame after
// it keeps its place when the banner comes and goes.
Node UpdateBanner(const Vandorelle& state) {
  const auto& update = state.update_state;
  if (update.installed) {
    return el("div").key("update-banner").cls("update-banner").child(
        el("span").text("Update installed — it will run the next time you start Vandorelle."));
  }
  if (update.available && !(update.dismissed && !update.error)) return offer(update).key("update-banner");
  return el("div").key("update-banner");
}

void add_routes(AppRouter& router) {
  routes::fixed<Message::InstallUpdate>(router, actions::kInstall);
  routes::fixed<Message::DismissUpdate>(router, actions::kLater);
  routes::fixed<Message::SkipUpdateVersion>(router, actions::kSkip);
  router.on(std::string(actions::kReleaseNotes), [](const Event& e) { return release_notes_link(e.arg); });
}

}  // namespace vandorelle::ui::update_banner
