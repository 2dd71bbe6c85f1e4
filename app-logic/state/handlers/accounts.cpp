// Account management: the form, adding, editing, signing in, revoking,
// removing, and the per-account settings.

#include "app-logic/state/handlers/handlers.hpp"

namespace vandorelle::app_logic::state {

void Vandorelle::clear_form() {
  form = FormState{};
  editing.reset();
  lookup_running = false;
  sign_in_running = false;
  form_imap_security = core::model::ConnectionSecurity::Tls;
  form_smtp_security = core::model::ConnectionSecurity::Tls;
}

// Not built yet: these change nothing.
Effects handle(Vandorelle&, msg::SetAccountIcon&&) { return {}; }
Effects handle(Vandorelle&, msg::SetRetention&&) { return {}; }
Effects handle(Vandorelle&, msg::SetBubbleWidth&&) { return {}; }
Effects handle(Vandorelle&, msg::ConfirmRemoveAccount&&) { return {}; }
Effects handle(Vandorelle&, msg::SubmitAccount&&) { return {}; }
Effects handle(Vandorelle&, msg::LookUpServerSettings&&) { return {}; }
Effects handle(Vandorelle&, msg::ServerSettingsFound&&) { return {}; }
Effects handle(Vandorelle&, msg::SubmitImapAccount&&) { return {}; }
Effects handle(Vandorelle&, msg::BeginGoogleSignIn&&) { return {}; }
Effects handle(Vandorelle&, msg::GoogleSignInFinished&&) { return {}; }
Effects handle(Vandorelle&, msg::ConfirmReauth&&) { return {}; }
Effects handle(Vandorelle&, msg::RevokeGoogleAccess&&) { return {}; }
Effects handle(Vandorelle&, msg::RevokeFinished&&) { return {}; }

}  // namespace vandorelle::app_logic::state
