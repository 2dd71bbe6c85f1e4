// The failure case of every effect's answer. Used by the steps for their own
// failures and by the runner when a step throws.

#include "app-logic/effect/run_parts.hpp"

namespace vandorelle::app_logic::effect {

namespace msg = state::msg;
using Fail = std::unexpected<std::string>;

// The `false` says the sign-in has not expired. A load that fails with an authentication error
// does not come through here: its step builds the LoadError itself with `true`.
Message failure(const Effect::LoadAccount& e, std::string text) {
  return msg::AccountLoaded{e.account.id, std::unexpected(state::accounts::LoadError{std::move(text), false})};
}
Message failure(const Effect::LoadCachedAccount& e, std::string text) {
  return msg::CachedAccountLoaded{e.account.id, Fail(std::move(text))};
}
Message failure(const Effect::LookUpServerSettings&, std::string text) {
  return msg::ServerSettingsFound{Fail(std::move(text))};
}
// Returns the effect's own `cancel` pointer, so the answer can be matched to this sign-in even
// when `account_id` is none.
Message failure(const Effect::GoogleSignIn& e, std::string text) {
  return msg::GoogleSignInFinished{Fail(std::move(text)), e.account_id, e.cancel};
}
Message failure(const Effect::RevokeGoogleAccess& e, std::string text) {
  return msg::RevokeFinished{e.account_id, Fail(std::move(text))};
}
Message failure(const Effect::SendReply& e, std::string text) {
  return msg::ReplySent{e.account.id, Fail(std::move(text))};
}
// Carries the effect's `generation`, just as a search's failure must be told apart from that of
// another search of the same account.
Message failure(const Effect::Search& e, std::string text) {
  return msg::SearchResults{Fail(std::move(text)), e.account.id, e.generation};
}
// Answers as if the wait had ended normally, with the same message as the successful step.
Message failure(const Effect::DebounceSearch& e, std::string) { return msg::SearchDebounced{e.generation}; }
// An empty answer, the text being dropped.
Message failure(const Effect::PickAttachments&, std::string) { return msg::AttachmentsPicked{}; }
// Goes into the error side of the result, which sets it apart from a dialog closed without a path:
// that is a value holding no text.
Message failure(const Effect::SaveAttachment&, std::string text) {
  return msg::AttachmentSaved{Fail(std::move(text))};
}
Message failure(const Effect::ExportLogs&, std::string text) { return msg::LogsExported{Fail(std::move(text))}; }
// This answer has no result, only an optional error, so a text in it means failure and none means
// the file was opened.
Message failure(const Effect::OpenAttachment&, std::string text) { return msg::AttachmentOpened{std::move(text)}; }
// The text takes the place of the status. `answer_failure` recognizes it as a failure because it
// differs from the effect's `success_text`.
Message failure(const Effect::Batch& e, std::string text) { return msg::BatchFinished{std::move(text), e.account.id}; }
Message failure(const Effect::OpenHtmlView&, std::string text) { return msg::HtmlViewOpened{std::move(text)}; }
// The messages asked for, still without their bodies.
Message failure(const Effect::FetchBodies& e, std::string text) {
  return msg::BodiesFetched{e.account.id, e.messages, std::move(text)};
}
Message failure(const Effect::Backfill& e, std::string text) {
  return msg::BackfillFetched{e.account.id, Fail(std::move(text))};
}
// The answer names no account; the log line takes it from the effect instead.
Message failure(const Effect::Prune&, std::string text) { return msg::Pruned{Fail(std::move(text))}; }
Message failure(const Effect::Folder& e, std::string text) {
  return msg::FolderOpFinished{e.account.id, Fail(std::move(text))};
}
// A folder listing reports no failure, only an empty list.
Message failure(const Effect::LoadFolders& e, std::string) { return msg::FoldersLoaded{e.account.id, {}, std::nullopt}; }
Message failure(const Effect::SetSeen&, std::string text) { return msg::SeenStateSaved{Fail(std::move(text))}; }
// Keeps `manual`, so that the answer to a check still tells whether it was a manual one.
Message failure(const Effect::CheckForUpdate& e, std::string text) {
  return msg::UpdateCheckFinished{Fail(std::move(text)), e.manual};
}
Message failure(const Effect::InstallUpdate&, std::string text) { return msg::UpdateInstalled{Fail(std::move(text))}; }
// The state keeps the list it shows.
Message failure(const Effect::GroupUnified& e, std::string) { return msg::UnifiedGrouped{e.account.id, e.number}; }

}  // namespace vandorelle::app_logic::effect
