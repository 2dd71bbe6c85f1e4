// Account management: the form, adding, editing, signing in, revoking,
// removing, and the per-account settings. Secrets are written and the
// configuration saved synchronously, inside the arm. A typed password goes
// to the secret store only: never into a status text or an effect.

#include <fmt/format.h>

#include <algorithm>
#include <span>

#include "app-logic/state/account_form.hpp"
#include "app-logic/state/handlers/handlers.hpp"
#include "app-logic/state/mail_cache.hpp"
#include "core/text.hpp"

namespace vandorelle::app_logic::state {
namespace {

using config::secret_store::SecretKind;
using core::model::Account;

constexpr std::string_view kOpeningBrowser = "Opening your browser to sign in with Google…";
// Where a password is stored: the IMAP item is the one logins read.
constexpr SecretKind kPasswordItems[] = {SecretKind::Imap, SecretKind::Smtp};
constexpr SecretKind kSmtpItem[] = {SecretKind::Smtp};

accounts::AccountFormTexts form_texts(const Vandorelle& state) {
  const auto& f = state.form;
  return {f.name,      f.email,     f.imap_host,       f.imap_port, f.smtp_host,
          f.smtp_port, state.form_imap_security, state.form_smtp_security};
}

// Writes `secret` into each item in turn; the first failure's text.
std::expected<void, std::string> store_secret(const Vandorelle& state, const Uuid& id,
                                              std::span<const SecretKind> kinds, std::string_view secret) {
  for (auto kind : kinds) {
    if (auto stored = state.secrets->set(id, kind, secret); !stored) {
      return std::unexpected(stored.error().to_string());
    }
  }
  return {};
}

void replace_account(Vandorelle& state, const Account& account) {
  auto it = std::ranges::find(state.config.accounts, account.id, &Account::id);
  if (it != state.config.accounts.end()) *it = account;
}

// The chat shown before the change belongs to another account or changes.
void close_chat(Vandorelle& state) {
  state.stash_composer();
  state.selected_conversation.reset();
  state.open_conversation_key.reset();
}

void close_form(Vandorelle& state) {
  state.form_visible = false;
  state.clear_form();
}

// The last step of adding either kind of account.
Effects finish_account_submit(Vandorelle& state, Account account, std::string_view kind) {
  state.config.accounts.push_back(account);
  if (state.save_config("Account added, but writing config failed")) {
    state.status = fmt::format("Added {} account “{}”.", kind, account.display_name);
  }
  close_form(state);
  state.selected_account = state.config.accounts.size() - 1;
  close_chat(state);
  state.clear_search();
  return state.start_account_load(account);
}

Effects submit_imap_account(Vandorelle& state) {
  auto account = accounts::build_imap_account(form_texts(state));
  if (!account) {
    state.status = std::move(account.error());
    return {};
  }
  if (state.form.password.empty()) {
    state.status = "A password is required for an IMAP account.";
    return {};
  }
  auto stored = store_secret(state, account->id, kPasswordItems, state.form.password);
  if (!stored) {
    // The account is not added: leave no secret behind under its id.
    (void)state.secrets->delete_secret(account->id, SecretKind::Imap);
    state.status = fmt::format("Could not store the password: {}", stored.error());
    return {};
  }
  return finish_account_submit(state, std::move(*account), "IMAP");
}

// Stores an edited password where logins read it (the IMAP item) and in the
// SMTP item. A Google account's IMAP item is its refresh token, which a
// typed password must not replace.
std::optional<std::string> store_edited_password(const Vandorelle& state, const Account& account) {
  if (state.form.password.empty()) return std::nullopt;
  auto kinds = account.auth.is_oauth2() ? std::span<const SecretKind>(kSmtpItem)
                                        : std::span<const SecretKind>(kPasswordItems);
  auto stored = store_secret(state, account.id, kinds, state.form.password);
  if (stored) return std::nullopt;
  return fmt::format("Account saved, but storing the password failed: {}", stored.error());
}

Effects submit_account(Vandorelle& state) {
  if (!state.editing) return {};
  auto name = core::text::trim(state.form.name);
  if (name.empty()) {
    state.status = "Display name is required.";
    return {};
  }
  const auto* existing = state.account_by_id(*state.editing);
  if (existing == nullptr) return {};
  Account updated = *existing;
  updated.display_name = std::string(name);
  auto password_problem = store_edited_password(state, updated);
  replace_account(state, updated);
  if (state.save_config("Account saved, but writing config failed")) state.status = password_problem.value_or("");
  close_form(state);
  close_chat(state);
  return state.start_account_load(updated);
}

// ---------------------------------------------------------------- Google sign-in

void fill_empty_server(std::string& host, std::string& port, core::model::ConnectionSecurity& security,
                       std::string_view google_host, std::string_view google_port) {
  if (!core::text::trim(host).empty()) return;
  host = google_host;
  port = google_port;
  security = core::model::ConnectionSecurity::Tls;
}

// A new sign-in replaces the one still waiting (its browser tab may have
// been closed without an answer): that one's listener is closed at once.
Effects start_sign_in(Vandorelle& state, std::optional<Uuid> account_id) {
  state.end_sign_in();
  Effect::GoogleSignIn sign_in{account_id};
  state.sign_in_pending = sign_in.cancel;
  state.status = kOpeningBrowser;
  Effects effects;
  effects.emplace_back(std::move(sign_in));
  return effects;
}

Effects begin_google_sign_in(Vandorelle& state) {
  if (core::text::trim(state.form.email).empty()) {
    state.status = "Enter your Gmail address first.";
    return {};
  }
  auto& f = state.form;
  fill_empty_server(f.imap_host, f.imap_port, state.form_imap_security, accounts::kGoogleImapHost, "993");
  fill_empty_server(f.smtp_host, f.smtp_port, state.form_smtp_security, accounts::kGoogleSmtpHost, "465");
  auto effects = start_sign_in(state, std::nullopt);
  state.sign_in_running = true;
  return effects;
}

Effects confirm_reauth(Vandorelle& state) {
  if (!state.reauth_prompt) return {};
  auto id = *std::exchange(state.reauth_prompt, std::nullopt);
  return start_sign_in(state, id);
}

Effects finish_new_google_account(Vandorelle& state, const std::expected<std::string, std::string>& result) {
  // Closing or replacing the form clears `sign_in_running`: an answer that
  // arrives after that belongs to no form, and nothing is stored for it.
  if (!std::exchange(state.sign_in_running, false)) return {};
  if (!result) {
    state.status = fmt::format("Google sign-in failed: {}", result.error());
    return {};
  }
  auto account = accounts::build_imap_account(form_texts(state));
  if (!account) {
    state.status = std::move(account.error());
    return {};
  }
  account->auth = core::model::AuthMethod::oauth2(core::model::OAuthProvider::Google);
  if (auto stored = state.secrets->set_refresh_token(account->id, *result); !stored) {
    state.status = fmt::format("Signed in, but could not store the token: {}", stored.error().to_string());
    return {};
  }
  return finish_account_submit(state, std::move(*account), "Google");
}

Effects finish_reauth(Vandorelle& state, const Uuid& id, const std::expected<std::string, std::string>& result) {
  if (!result) {
    state.status = fmt::format("Google sign-in failed: {}", result.error());
    return {};
  }
  const auto* found = state.account_by_id(id);
  if (found == nullptr || !found->auth.is_oauth2()) return {};
  Account account = *found;
  if (auto stored = state.secrets->set_refresh_token(id, *result); !stored) {
    state.status = fmt::format("Signed in, but could not store the token: {}", stored.error().to_string());
    return {};
  }
  state.outside->forget_token(id);
  auto effects = state.start_account_load(account);
  state.status = fmt::format("Re-authenticated “{}”.", account.display_name);
  return effects;
}

}  // namespace

void Vandorelle::end_sign_in() {
  if (!sign_in_pending) return;
  sign_in_pending->cancel();
  sign_in_pending.reset();
  sign_in_running = false;
}

void Vandorelle::clear_form() {
  // The form's own sign-in goes with it; a re-authentication goes on.
  if (sign_in_running) end_sign_in();
  form = FormState{};
  editing.reset();
  lookup_running = false;
  sign_in_running = false;
  form_imap_security = core::model::ConnectionSecurity::Tls;
  form_smtp_security = core::model::ConnectionSecurity::Tls;
}

Effects handle(Vandorelle& state, msg::SubmitImapAccount&&) { return submit_imap_account(state); }
Effects handle(Vandorelle& state, msg::SubmitAccount&&) { return submit_account(state); }
Effects handle(Vandorelle& state, msg::BeginGoogleSignIn&&) { return begin_google_sign_in(state); }
Effects handle(Vandorelle& state, msg::ConfirmReauth&&) { return confirm_reauth(state); }

Effects handle(Vandorelle& state, msg::GoogleSignInFinished&& m) {
  // The answer of a sign-in ended meanwhile (form closed, sign-in restarted).
  if (!m.sign_in || m.sign_in != state.sign_in_pending) return {};
  state.sign_in_pending.reset();
  if (!m.account_id) return finish_new_google_account(state, m.result);
  return finish_reauth(state, *m.account_id, m.result);
}

Effects handle(Vandorelle& state, msg::RevokeGoogleAccess&&) {
  const auto* account = state.selected_account_ref();
  if (account == nullptr || !account->auth.is_oauth2()) return {};
  state.status = "Revoking Google access…";
  Effects effects;
  effects.emplace_back(Effect::RevokeGoogleAccess{account->id});
  return effects;
}

Effects handle(Vandorelle& state, msg::RevokeFinished&& m) {
  if (!m.result) {
    state.status = fmt::format("Could not revoke access: {}", m.result.error());
    return {};
  }
  auto deleted = state.secrets->delete_secret(m.account_id, SecretKind::Imap);
  const auto* account = state.account_by_id(m.account_id);
  if (account != nullptr && account->auth.is_oauth2()) state.outside->forget_token(m.account_id);
  // A token still stored would keep signing the account in.
  state.status = deleted ? std::string("Access revoked — the account will need to be re-authenticated.")
                         : fmt::format("Could not revoke access: deleting the stored token failed: {}",
                                       deleted.error().to_string());
  return {};
}

// ---------------------------------------------------------------- server settings

Effects handle(Vandorelle& state, msg::LookUpServerSettings&&) {
  std::string email(core::text::trim(state.form.email));
  if (email.empty()) {
    state.status = "Enter an email address first.";
    return {};
  }
  state.lookup_running = true;
  state.status = fmt::format("Looking up server settings for {}…", email);
  Effects effects;
  effects.emplace_back(Effect::LookUpServerSettings{std::move(email)});
  return effects;
}

Effects handle(Vandorelle& state, msg::ServerSettingsFound&& m) {
  state.lookup_running = false;
  if (!m.result) {
    state.status = fmt::format("Couldn't find server settings ({}). Enter them manually.", m.result.error());
    return {};
  }
  const auto& found = *m.result;
  state.form.imap_host = found.imap_host;
  state.form.imap_port = std::to_string(found.imap_port);
  state.form_imap_security = found.imap_security;
  state.form.smtp_host = found.smtp_host;
  state.form.smtp_port = std::to_string(found.smtp_port);
  state.form_smtp_security = found.smtp_security;
  state.status = "Filled server settings from autoconfig.";
  return {};
}

}  // namespace vandorelle::app_logic::state
