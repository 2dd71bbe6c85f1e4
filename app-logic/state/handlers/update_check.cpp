// The software update: when to check, what to offer, installing and skipping.

#include "app-logic/state/handlers/handlers.hpp"

namespace vandorelle::app_logic::state {

// Not built yet: update checks change nothing.
Effects handle(Vandorelle&, msg::CheckForUpdate&&) { return {}; }
Effects handle(Vandorelle&, msg::UpdateCheckFinished&&) { return {}; }
Effects handle(Vandorelle&, msg::InstallUpdate&&) { return {}; }
Effects handle(Vandorelle&, msg::UpdateInstalled&&) { return {}; }
Effects handle(Vandorelle&, msg::SkipUpdateVersion&&) { return {}; }
Effects handle(Vandorelle&, msg::SetAutoUpdateCheck&&) { return {}; }

Effects handle(Vandorelle& state, msg::DismissUpdate&&) {
  state.update_state.dismissed = true;
  return {};
}

}  // namespace vandorelle::app_logic::state
