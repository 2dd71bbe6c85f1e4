#pragma once
// Messages of account management: adding, editing, signing in, revoking,
// removing, and per-account settings.

#include <memory>

#include "app-logic/state/messages/common.hpp"
#include "core/cancellation.hpp"
#include "providers/autoconfig/server_settings.hpp"

namespace vandorelle::app_logic::state::msg {

struct SetAccountIcon {
  core::model::Icon icon = core::model::Icon::Fox;
};
struct SetRetention {
  core::model::RetentionWindow retention = core::model::RetentionWindow::Days7;
};
struct SetBubbleWidth {
  std::uint8_t percent = 85;
};
struct ConfirmRemoveAccount {};
struct SubmitAccount {};
struct LookUpServerSettings {};
struct ServerSettingsFound {
  std::expected<providers::autoconfig::ServerSettings, std::string> result;
};
struct SubmitImapAccount {};
struct BeginGoogleSignIn {};
struct GoogleSignInFinished {
  std::expected<std::string, std::string> result;  // the refresh token, or the error text
  std::optional<Uuid> account_id;                  // the account being re-authenticated
  std::shared_ptr<core::Cancellation> sign_in;     // the effect's: which sign-in answered
};
struct ConfirmReauth {};
struct RevokeGoogleAccess {};
struct RevokeFinished {
  Uuid account_id;
  Outcome result;
};

}  // namespace vandorelle::app_logic::state::msg
