// The software update: when to check, what to offer, installing and skipping.

#include <fmt/format.h>

#include "app-logic/state/handlers/handlers.hpp"
#include "logging/log.hpp"

namespace vandorelle::app_logic::state {
namespace {

constexpr std::string_view kTarget = "vandorelle_app_logic::state::update";
// One day, in the seconds that now_unix counts.
constexpr std::int64_t kCheckInterval = 86'400;

// A last check in the future means the clock was set back: without this it
// would hold off every automatic check until the clock caught up.
bool automatic_check_due(const config::AppConfig& config, std::int64_t now) {
  if (!config.auto_update_check) return false;
  if (!config.last_update_check) return true;
  const std::int64_t last = *config.last_update_check;
  // With last at 1,000,000 a check is due from 1,086,400 on, not at 1,086,399; at 999,999 it is
  // due at once.
  return last > now || now - last >= kCheckInterval;
}

// A skipped tag returns before anything is stored, so an earlier offer and its error stay. Only an
// exact match counts: the next release has another tag and is offered.
void offer(Vandorelle& state, updater::UpdateInfo release, bool manual) {
  const auto& skipped = state.config.skipped_update_version;
  // Skipping silences automatic checks only; asking by hand shows it again.
  if (!manual && skipped && *skipped == release.tag) return;
  state.update_state.available = std::move(release);
  // An earlier dismissal does not carry over, even when the same release is found again.
  state.update_state.dismissed = false;
  state.update_state.error.reset();
}

}  // namespace

Effects handle(Vandorelle& state, msg::CheckForUpdate&& m) {
  // Asking by hand passes over both the setting and the interval.
  if (!m.manual && !automatic_check_due(state.config, state.outside->now_unix())) return {};
  Effects effects;
  effects.emplace_back(Effect::CheckForUpdate{std::move(m.current_version), m.manual});
  return effects;
}

Effects handle(Vandorelle& state, msg::UpdateCheckFinished&& m) {
  // A failure leaves last_update_check as it was, so an automatic check that was due stays due.
  // Only a check asked for by hand reports it in the status.
  if (!m.result) {
    if (m.manual) state.status = fmt::format("Update check failed: {}", m.result.error());
    logging::debug(kTarget, "update check failed", {{"error", m.result.error()}});
    return {};
  }
  // Written whether or not a release was found, and after manual checks too, so those also put off
  // the next automatic one.
  state.config.last_update_check = state.outside->now_unix();
  state.save_config("Could not save the update-check time");
  // The outer result says whether the check worked, the inner optional whether it found a release.
  if (*m.result) {
    offer(state, std::move(**m.result), m.manual);
  } else if (m.manual) {
    state.status = "Vandorelle is up to date.";
  }
  return {};
}

Effects handle(Vandorelle& state, msg::InstallUpdate&&) {
  auto& update = state.update_state;
  // A repeated click must not start a second install. After a failure neither flag is set and the
  // offer is still there, so the install can be tried again.
  if (update.installing || update.installed || !update.available) return {};
  update.installing = true;
  update.error.reset();
  Effects effects;
  effects.emplace_back(Effect::InstallUpdate{*update.available});
  return effects;
}

Effects handle(Vandorelle& state, msg::UpdateInstalled&& m) {
  auto& update = state.update_state;
  update.installing = false;
  if (m.result) {
    update.installed = true;
  } else {
    update.error = std::move(m.result.error());
  }
  return {};
}

Effects handle(Vandorelle& state, msg::SkipUpdateVersion&&) {
  // Taking the offer out means a later InstallUpdate finds nothing to install. Without an offer
  // the previously skipped tag is kept.
  if (auto release = std::exchange(state.update_state.available, std::nullopt)) {
    state.config.skipped_update_version = release->tag;
    state.save_config("Could not save the skipped version");
  }
  state.update_state.dismissed = true;
  return {};
}

Effects handle(Vandorelle& state, msg::SetAutoUpdateCheck&& m) {
  state.config.auto_update_check = m.enabled;
  state.save_config("Could not save the update setting");
  return {};
}

Effects handle(Vandorelle& state, msg::DismissUpdate&&) {
  // The offer itself stays, so InstallUpdate still works after this.
  state.update_state.dismissed = true;
  return {};
}

}  // namespace vandorelle::app_logic::state
