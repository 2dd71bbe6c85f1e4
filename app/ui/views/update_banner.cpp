#include "app/ui/views/views.hpp"

namespace vandorelle::ui::update_banner {

// Placeholder until the update banner is built: an empty slot.
Node UpdateBanner(const Vandorelle&) { return el("div").key("update-banner"); }

}  // namespace vandorelle::ui::update_banner
