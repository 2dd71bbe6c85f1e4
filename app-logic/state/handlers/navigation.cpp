// Moving between accounts, conversations, folders, the settings page and the
// account form; the form's fields; what the chat pane shows expanded.

#include <algorithm>

#include "app-logic/state/handlers/handlers.hpp"

namespace vandorelle::app_logic::state {
namespace {

void toggle(IdSet& set, const std::string& id) {
  // erase returns how many ids it removed, so 0 means the id was absent and has to be added.
  if (!set.erase(id)) set.insert(id);
}

// What closing, switching or opening a chat resets; the reply being written
// is kept for the conversation.
void leave_conversation(Vandorelle& state) {
  // Comes first, while open_conversation_key still names the conversation the reply belongs to.
  state.stash_composer();
  state.selected_conversation.reset();
  state.open_conversation_key.reset();
  state.kept_unread.clear();
  state.checked.clear();
  state.batch_mode = false;
  state.confirm_delete = false;
}

std::optional<std::string> first_unread(const Conversation& conversation) {
  // Goes from the oldest message on and skips own ones: for seen, own unread, unread, unread it
  // returns the id of the third.
  for (const auto& message : conversation.messages) {
    if (!message.seen && !message.from_me) return message.id;
  }
  return std::nullopt;
}

}  // namespace

Effects handle(Vandorelle& state, msg::SelectAccount&& m) {
  // The open row and key refer to the old account's list, so the chat is left before the selection
  // changes.
  leave_conversation(state);
  // The index is stored unchecked; selected_account_ref tests it against the accounts on each use.
  state.selected_account = m.index;
  state.first_unread_id.reset();
  state.chosen_folder.reset();
  // Also raises the search generation, so an answer still on its way for the old account is
  // discarded.
  state.clear_search();
  state.form_visible = false;
  state.pending_removal.reset();
  // Folder operations awaiting confirmation belong to the account they were
  // asked for.
  state.folder_rename.reset();
  state.pending_folder_delete.reset();
  if (state.settings_open) {
    state.settings_account_tab = true;
    state.new_folder_name.clear();
  }
  state.sync_open_bodies();
  return {};
}

Effects handle(Vandorelle& state, msg::SelectConversation&& m) {
  leave_conversation(state);
  auto visible = state.visible_conversations();
  // A row that no longer exists, for example from a click on an outdated list, leaves the previous
  // chat closed and opens none.
  if (m.row >= visible->size()) return {};
  const auto& conversation = (*visible)[m.row];
  state.selected_conversation = m.row;
  state.open_conversation_key = conversation.identity_key();
  // Matches the page size of the body fetch: of 25 messages, the bodies of the last 10, positions
  // 15 to 24, are wanted at opening.
  state.shown_count = 10;
  // A growth still waiting belongs to the previous chat. Left set, it would block
  // load_older_bodies and could lengthen this chat's list when bodies arrive.
  state.pending_shown_count.reset();
  // Fixed at opening, so it does not move as the messages are marked read while the chat is
  // viewed.
  state.first_unread_id = first_unread(conversation);
  // Needs the key set above to find the reply kept for this conversation.
  state.restore_composer();
  // Bodies read before come from the cache; the others are read now.
  state.sync_open_bodies();
  return state.ensure_open_bodies();
}

Effects handle(Vandorelle& state, msg::CloseConversation&&) {
  leave_conversation(state);
  state.sync_open_bodies();
  return {};
}

Effects handle(Vandorelle& state, msg::SelectFolder&& m) {
  leave_conversation(state);
  // Unlike a change of account, choosing a folder leaves the search text and pills as they are.
  state.chosen_folder = std::move(m.name);
  state.first_unread_id.reset();
  state.sync_open_bodies();
  return {};
}

Effects handle(Vandorelle& state, msg::ShowAddAccount&&) {
  state.clear_form();
  state.form_visible = true;
  state.settings_open = false;
  state.pending_removal.reset();
  state.status.clear();
  return {};
}

Effects handle(Vandorelle& state, msg::EditAccount&&) {
  const auto* account = state.selected_account_ref();
  if (account == nullptr) return {};
  state.clear_form();
  state.form_visible = true;
  state.settings_open = false;
  // Set after clear_form, so that emptying the form cannot undo it. Only the display name is
  // filled in below.
  state.editing = account->id;
  state.pending_removal.reset();
  state.form.name = account->display_name;
  state.status.clear();
  return {};
}

Effects handle(Vandorelle& state, msg::OpenSettings&&) {
  state.form_visible = false;
  state.settings_open = true;
  state.pending_removal.reset();
  // Without an account there is nothing for the account tab to show; otherwise the tab used last
  // stays.
  if (!state.selected_account) state.settings_account_tab = false;
  state.new_folder_name.clear();
  state.status.clear();
  return {};
}

Effects handle(Vandorelle& state, msg::CloseSettings&&) {
  state.settings_open = false;
  state.pending_removal.reset();
  state.new_folder_name.clear();
  return {};
}

Effects handle(Vandorelle& state, msg::SelectSettingsTab&& m) {
  state.settings_account_tab = m.account_tab;
  state.pending_removal.reset();
  state.new_folder_name.clear();
  return {};
}

Effects handle(Vandorelle& state, msg::CloseForm&&) {
  state.form_visible = false;
  state.clear_form();
  return {};
}

Effects handle(Vandorelle& state, msg::RequestRemoveAccount&&) {
  // Copies the selection, so with no account selected an earlier request is withdrawn and no
  // prompt appears.
  state.pending_removal = state.selected_account;
  if (state.selected_account) state.status = "Click Confirm to remove this account from Vandorelle.";
  return {};
}

Effects handle(Vandorelle& state, msg::CancelRemoveAccount&&) {
  state.pending_removal.reset();
  state.status.clear();
  return {};
}

Effects handle(Vandorelle& state, msg::DismissReauth&&) {
  state.reauth_prompt.reset();
  return {};
}

// Each use defines one arm that stores the text as typed. Nothing is checked or parsed at this
// point, the ports included.
#define VANDORELLE_FORM_FIELD_ARM(Message, field)           \
  Effects handle(Vandorelle& state, msg::Message&& m) {     \
    state.form.field = std::move(m.text);                   \
    return {};                                              \
  }
VANDORELLE_FORM_FIELD_ARM(FormName, name)
VANDORELLE_FORM_FIELD_ARM(FormPassword, password)
VANDORELLE_FORM_FIELD_ARM(FormEmail, email)
VANDORELLE_FORM_FIELD_ARM(FormImapHost, imap_host)
VANDORELLE_FORM_FIELD_ARM(FormImapPort, imap_port)
VANDORELLE_FORM_FIELD_ARM(FormSmtpHost, smtp_host)
VANDORELLE_FORM_FIELD_ARM(FormSmtpPort, smtp_port)
#undef VANDORELLE_FORM_FIELD_ARM

Effects handle(Vandorelle& state, msg::ToggleRecipients&& m) {
  // Recipients and bodies have a set each, so expanding one for a message leaves the other as it
  // was.
  toggle(state.expanded_recipients, m.message_id);
  return {};
}

Effects handle(Vandorelle& state, msg::ToggleExpanded&& m) {
  toggle(state.expanded_bodies, m.message_id);
  return {};
}

}  // namespace vandorelle::app_logic::state
