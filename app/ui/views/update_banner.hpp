#pragma once
// The update banner's page actions.

#include <optional>
#include <string_view>

#include "app/ui/views/routes.hpp"

namespace vandorelle::ui::update_banner {

namespace actions {
inline constexpr std::string_view kInstall = "install-update";
inline constexpr std::string_view kLater = "dismiss-update";
inline constexpr std::string_view kSkip = "skip-update-version";
inline constexpr std::string_view kReleaseNotes = "open-release-notes";  // arg: the notes URL
}  // namespace actions

// The release notes open only over https: anything else gives no message.
std::optional<app_logic::state::Message> release_notes_link(std::string_view url);

void add_routes(AppRouter& router);

}  // namespace vandorelle::ui::update_banner
