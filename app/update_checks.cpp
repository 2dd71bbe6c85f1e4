/*
 * Sends an update request through the supplied callback during construction, then repeats it from
 * a GLib timer that the destructor removes; the repeats need a running main loop on the default
 * context.
 */
#include "app/update_checks.hpp"

#include <glib.h>

#include "app/version.hpp"
#include "logging/log.hpp"

namespace vandorelle {
namespace {

constexpr std::string_view kLogTarget = "vandorelle";
constexpr guint kUpdateCheckSeconds = 86'400;

}  // namespace

UpdateChecks::UpdateChecks(std::function<void(Message)> dispatch, bool updatable) : dispatch_(std::move(dispatch)) {
  if (!updatable) {
    logging::debug(kLogTarget, "dev build: skipping update checks");
    return;
  }
  check();
  source_ = g_timeout_add_seconds(
      kUpdateCheckSeconds,
      [](gpointer data) -> gboolean {
        static_cast<const UpdateChecks*>(data)->check();
        return G_SOURCE_CONTINUE;
      },
      this);
}

UpdateChecks::~UpdateChecks() {
  // The timer callback holds a raw this, so it must not outlive the object.
  if (source_ != 0) g_source_remove(source_);
}

void UpdateChecks::check() const { dispatch_(Message::CheckForUpdate{std::string(kVersion), false}); }

}  // namespace vandorelle
