/*
 * Declares the two overload sets behind the runner's visits: `run` carries out an effect, and
 * `failure` builds the answer for the same effect from a text. Both are chosen by the effect's
 * type, so a new alternative of Effect needs one of each before the runner builds. `with_provider`
 * is the shared path of the mail steps and turns provider errors into the texts that answers
 * carry.
 */
#pragma once
// The runner's steps, one per effect, grouped by what they talk to: the
// mail providers, the outside services (discovery, sign-in, updates), and
// the desktop with local files. Internal to the runner.

#include <expected>
#include <string>
#include <utility>

#include "app-logic/accounts/provider_for.hpp"
#include "app-logic/effect/run.hpp"

namespace vandorelle::app_logic::effect {

using state::Message;

// Builds the account's provider (fresh progress counters unless given) and
// runs `op` on it; a failure is its display text.
template <typename Op>
auto with_provider(const Account& account, const Services& services, Op&& op,
                   core::sync_progress::SyncProgress progress = core::sync_progress::make())
    -> std::expected<typename std::invoke_result_t<Op, core::provider::EmailProvider&>::value_type, std::string> {
  // This handle to the provider is released on return, so the result of `op` must not point into
  // the provider.
  auto provider = state::accounts::provider_for(account, services.secrets, std::move(progress));
  if (!provider) return std::unexpected(std::move(provider.error()));
  // The first star unwraps the expected, the second follows the pointer in it.
  auto result = std::forward<Op>(op)(**provider);
  // `provider_for` already fails with a text, while `op` fails with an error object that has to be
  // converted.
  if (!result) return std::unexpected(result.error().to_string());
  // A void result has no value to move out, so success is an empty expected.
  if constexpr (std::is_void_v<typename decltype(result)::value_type>) {
    return {};
  } else {
    return std::move(*result);
  }
}

// Mail: runner_mail.cpp
Message run(const Effect::LoadAccount& e, Services& s);
// Treats absent messages as an empty list, whereas LoadAccount answers `unchanged` for them.
Message run(const Effect::LoadCachedAccount& e, Services& s);
Message run(const Effect::Search& e, Services& s);
// Answers with one status text, whether the batch worked or not.
Message run(const Effect::Batch& e, Services& s);
// Builds a provider only when the cache lacks a body that was asked for.
Message run(const Effect::FetchBodies& e, Services& s);
// Sleeps for `backfill_pause` first, then asks for a single batch of 25 bodies; the retention
// cutoff passed along may be none.
Message run(const Effect::Backfill& e, Services& s);
// Fails when the account's retention yields no cutoff, as there is no date to prune by.
Message run(const Effect::Prune& e, Services& s);
Message run(const Effect::Folder& e, Services& s);
Message run(const Effect::LoadFolders& e, Services& s);
Message run(const Effect::SetSeen& e, Services& s);
// Occupies its worker thread for the whole of `search_debounce`.
Message run(const Effect::DebounceSearch& e, Services& s);
Message run(const Effect::GroupUnified& e, Services& s);
// Sending: runner_send.cpp
Message run(const Effect::SendReply& e, Services& s);
// Outside services: runner_remote.cpp
Message run(const Effect::LookUpServerSettings& e, Services& s);
Message run(const Effect::GoogleSignIn& e, Services& s);
Message run(const Effect::RevokeGoogleAccess& e, Services& s);
Message run(const Effect::CheckForUpdate& e, Services& s);
Message run(const Effect::InstallUpdate& e, Services& s);
// Desktop and files: runner_desktop.cpp
Message run(const Effect::PickAttachments& e, Services& s);
Message run(const Effect::SaveAttachment& e, Services& s);
Message run(const Effect::OpenAttachment& e, Services& s);
Message run(const Effect::OpenHtmlView& e, Services& s);
Message run(const Effect::ExportLogs& e, Services& s);

// Each effect's failure answer: runner_failures.cpp
Message failure(const Effect::LoadAccount& e, std::string text);
Message failure(const Effect::LoadCachedAccount& e, std::string text);
Message failure(const Effect::LookUpServerSettings& e, std::string text);
Message failure(const Effect::GoogleSignIn& e, std::string text);
Message failure(const Effect::RevokeGoogleAccess& e, std::string text);
Message failure(const Effect::SendReply& e, std::string text);
Message failure(const Effect::Search& e, std::string text);
// Takes a text like the other overloads so that one visit can call them all, but its answer has no
// place for it.
Message failure(const Effect::DebounceSearch& e, std::string text);
Message failure(const Effect::PickAttachments& e, std::string text);
Message failure(const Effect::SaveAttachment& e, std::string text);
Message failure(const Effect::ExportLogs& e, std::string text);
Message failure(const Effect::OpenAttachment& e, std::string text);
Message failure(const Effect::Batch& e, std::string text);
Message failure(const Effect::OpenHtmlView& e, std::string text);
Message failure(const Effect::FetchBodies& e, std::string text);
Message failure(const Effect::Backfill& e, std::string text);
Message failure(const Effect::Prune& e, std::string text);
Message failure(const Effect::Folder& e, std::string text);
Message failure(const Effect::LoadFolders& e, std::string text);
Message failure(const Effect::SetSeen& e, std::string text);
Message failure(const Effect::CheckForUpdate& e, std::string text);
Message failure(const Effect::InstallUpdate& e, std::string text);
// Gives back the grouping's `number`, so the state can still match the answer to the grouping it
// waits for.
Message failure(const Effect::GroupUnified& e, std::string text);

}  // namespace vandorelle::app_logic::effect
