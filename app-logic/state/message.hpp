#pragma once
// The application message: the only way to change the state. Views send one
// per user action and every effect answers with exactly one.

#include <string_view>
#include <type_traits>
#include <variant>

#include "app-logic/one_of.hpp"
#include "app-logic/state/messages/accounts.hpp"
#include "app-logic/state/messages/attachments.hpp"
#include "app-logic/state/messages/composer.hpp"
#include "app-logic/state/messages/core.hpp"
#include "app-logic/state/messages/folders.hpp"
#include "app-logic/state/messages/navigation.hpp"
#include "app-logic/state/messages/search.hpp"
#include "app-logic/state/messages/selection.hpp"
#include "app-logic/state/messages/update.hpp"

// Every variant in its fixed order; the position is the variant's number.
// LAST is applied to the final variant, X to every other one.
#define VANDORELLE_MESSAGES(X, LAST) \
  X(SelectAccount) \
  X(SelectConversation) \
  X(CloseConversation) \
  X(LoadOlderMessages) \
  X(SelectFolder) \
  X(RefreshAll) \
  X(AccountLoaded) \
  X(CachedAccountLoaded) \
  X(BodiesFetched) \
  X(BackfillFetched) \
  X(Pruned) \
  X(CheckForUpdate) \
  X(UpdateCheckFinished) \
  X(InstallUpdate) \
  X(UpdateInstalled) \
  X(DismissUpdate) \
  X(SkipUpdateVersion) \
  X(SetAutoUpdateCheck) \
  X(Tick) \
  X(ShowAddAccount) \
  X(EditAccount) \
  X(OpenSettings) \
  X(CloseSettings) \
  X(SelectSettingsTab) \
  X(SetAccountIcon) \
  X(SetRetention) \
  X(SetBubbleWidth) \
  X(ToggleTheme) \
  X(CloseForm) \
  X(RequestRemoveAccount) \
  X(ConfirmRemoveAccount) \
  X(CancelRemoveAccount) \
  X(FormName) \
  X(FormPassword) \
  X(SubmitAccount) \
  X(FormEmail) \
  X(LookUpServerSettings) \
  X(ServerSettingsFound) \
  X(FormImapHost) \
  X(FormImapPort) \
  X(FormSmtpHost) \
  X(FormSmtpPort) \
  X(SubmitImapAccount) \
  X(BeginGoogleSignIn) \
  X(GoogleSignInFinished) \
  X(ConfirmReauth) \
  X(DismissReauth) \
  X(RevokeGoogleAccess) \
  X(RevokeFinished) \
  X(MoveCheckedTo) \
  X(ToggleBatchMode) \
  X(ToggleChecked) \
  X(SetAllChecked) \
  X(TrashChecked) \
  X(RestoreChecked) \
  X(RequestDeleteChecked) \
  X(CancelDeleteChecked) \
  X(ConfirmDeleteChecked) \
  X(BatchFinished) \
  X(ComposerInput) \
  X(ComposerFocused) \
  X(PickAttachments) \
  X(AttachmentsPicked) \
  X(RemoveAttachment) \
  X(OpenAttachment) \
  X(AttachmentOpened) \
  X(SaveAttachment) \
  X(AttachmentSaved) \
  X(ExportLogs) \
  X(LogsExported) \
  X(SwitchReplyTo) \
  X(RemoveReplyCc) \
  X(AddReplyCc) \
  X(ToggleRecipients) \
  X(ToggleExpanded) \
  X(RequestRemoteContent) \
  X(ConfirmRemoteContent) \
  X(HtmlViewOpened) \
  X(OpenLink) \
  X(SearchChanged) \
  X(SearchDebounced) \
  X(SearchResults) \
  X(ClearSearch) \
  X(SendReply) \
  X(ReplySent) \
  X(NewFolderNameInput) \
  X(CreateFolder) \
  X(BeginRenameFolder) \
  X(RenameFolderInput) \
  X(ConfirmRenameFolder) \
  X(CancelRenameFolder) \
  X(BeginRenameConversation) \
  X(RenameConversationInput) \
  X(ConfirmRenameConversation) \
  X(CancelRenameConversation) \
  X(RequestDeleteFolder) \
  X(ConfirmDeleteFolder) \
  X(CancelDeleteFolder) \
  X(FolderOpFinished) \
  X(MarkViewed) \
  X(MarkMessageUnread) \
  X(MarkConversationUnread) \
  X(SeenStateSaved) \
  X(FoldersLoaded) \
  X(RequestOpenLink) \
  X(ConfirmOpenLink) \
  LAST(UnifiedGrouped)

namespace vandorelle::app_logic::state {

#define VANDORELLE_MESSAGE_TYPE(name) msg::name,
#define VANDORELLE_MESSAGE_LAST_TYPE(name) msg::name
struct Message : OneOf<VANDORELLE_MESSAGES(VANDORELLE_MESSAGE_TYPE, VANDORELLE_MESSAGE_LAST_TYPE)> {
#undef VANDORELLE_MESSAGE_TYPE
#undef VANDORELLE_MESSAGE_LAST_TYPE
  using OneOf::OneOf;

  // Out of line: the variant's copies, moves and destruction are built for
  // every alternative at once, which is worth compiling only once.
  Message(const Message&);
  Message(Message&&) noexcept;
  Message& operator=(const Message&);
  Message& operator=(Message&&) noexcept;
  ~Message();

#define VANDORELLE_MESSAGE_ALIAS(name) using name = msg::name;
  VANDORELLE_MESSAGES(VANDORELLE_MESSAGE_ALIAS, VANDORELLE_MESSAGE_ALIAS)
#undef VANDORELLE_MESSAGE_ALIAS
};

// The variant's name ("SelectAccount"): the only part of a message that is
// ever logged, since payloads can hold typed passwords and tokens.
std::string_view debug_name(const Message& message);

}  // namespace vandorelle::app_logic::state
