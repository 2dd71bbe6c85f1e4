// Effects answered by outside services: server-settings discovery, the
// Google sign-in and revocation, and the self-updater. Each blocks on the
// network inside a labelled blocking job.

#include <fmt/format.h>

#include "app-logic/effect/run_blocking.hpp"
#include "app-logic/effect/run_parts.hpp"
#include "core/text.hpp"
#include "oauth/flow.hpp"
#include "oauth/token.hpp"
#include "providers/autoconfig/discover.hpp"
#include "updater/install.hpp"

namespace vandorelle::app_logic::effect {
namespace {

namespace msg = state::msg;
using Fail = std::unexpected<std::string>;

// Turns a failure of any error type with a display text into that text.
template <typename T, typename E, typename Text>
std::expected<T, std::string> texted(std::expected<T, E> result, Text text) {
  // The error branch returns first, so the dereference below only runs on a result that holds a
  // value.
  if (!result) return Fail(text(result.error()));
  // A void result has no value to move out, so the branch that dereferences it must not be
  // compiled for that case.
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

const auto kUpdateText = [](const updater::UpdateError& e) { return e.text(); };
const auto kOAuthText = [](const oauth::OAuthError& e) { return e.to_string(); };

}  // namespace

// A failed discovery is not treated apart here: its text travels in the same message as a success
// would, as the error side of the result.
Message run(const Effect::LookUpServerSettings& e, Services&) {
  return msg::ServerSettingsFound{run_blocking("lookup", [&] {
    return texted(providers::autoconfig::discover(e.email),
                  [](const providers::autoconfig::DiscoveryError& d) { return d.text(); });
  })};
}

Message run(const Effect::GoogleSignIn& e, Services& s) {
  oauth::flow::SignInOptions options;
  // The callback holds its own copy of the shared pointer, so the desktop object lives at least as
  // long as the options that may call it.
  options.open = [desktop = s.desktop](const std::string& url) { return desktop->open_in_browser(url); };
  options.cancel = e.cancel;
  // The account id and the cancel value go back unchanged beside the result, whether the sign-in
  // succeeded or failed.
  return msg::GoogleSignInFinished{
      run_blocking("sign-in", [&] { return texted(oauth::flow::sign_in(options), kOAuthText); }), e.account_id,
      e.cancel};
}

Message run(const Effect::RevokeGoogleAccess& e, Services& s) {
  // Two layers are checked in turn: the outer one fails when the store could not be read, the
  // inner one is empty when no token is stored. Only after both checks is the double dereference
  // below valid, and both end the effect before the revoke job starts.
  auto token = s.secrets->get_refresh_token(e.account_id);
  if (!token) return failure(e, "Could not read the OAuth2 refresh token: " + token.error().to_string());
  if (!*token) return failure(e, "No OAuth2 sign-in stored for this account.");
  return msg::RevokeFinished{
      e.account_id, run_blocking("revoke", [&] { return texted(oauth::revoke::revoke(**token), kOAuthText); })};
}

Message run(const Effect::CheckForUpdate& e, Services& s) {
  return msg::UpdateCheckFinished{
      run_blocking("update check",
                   [&]() -> std::expected<std::optional<updater::UpdateInfo>, std::string> {
                     // An unparsable version ends the check here, before a manifest source is
                     // made.
                     auto current = updater::Version::parse(e.version);
                     if (!current) {
                       return Fail(fmt::format("invalid current version: {} is not a semantic version",
                                               core::text::debug_quoted(e.version)));
                     }
                     updater::HostedManifestSource source(s.manifest_url);
                     // The optional inside the result keeps a check that succeeds with nothing to
                     // offer apart from one that failed.
                     return texted(updater::check_for_target(*current, source, updater::kTarget), kUpdateText);
                   }),
      e.manual};
}

Message run(const Effect::InstallUpdate& e, Services& s) {
  return msg::UpdateInstalled{run_blocking("update install", [&] {
    // The update to install comes from the effect itself, so no version is parsed here as it is in
    // the check.
    updater::HostedManifestSource source(s.manifest_url);
    return texted(updater::download_and_install(source, e.info), kUpdateText);
  })};
}

}  // namespace vandorelle::app_logic::effect
