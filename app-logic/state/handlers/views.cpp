// Folder names, the visible conversation lists and folder operations.

#include "app-logic/state/handlers/handlers.hpp"

namespace vandorelle::app_logic::state {

namespace {
const ConversationList& empty_list() {
  static const ConversationList kEmpty = std::make_shared<const std::vector<Conversation>>();
  return kEmpty;
}
}  // namespace

// Not built yet: the queries answer empty and the operations change nothing.
std::vector<std::string> Vandorelle::folder_names() const { return {}; }
std::optional<std::string> Vandorelle::active_folder() const { return std::nullopt; }
std::vector<std::string> Vandorelle::move_destinations() const { return {}; }
std::vector<std::pair<std::string, std::size_t>> Vandorelle::folder_summary() const { return {}; }
ConversationList Vandorelle::visible_conversations() const { return empty_list(); }
ConversationList Vandorelle::unified_conversations_cached(const Uuid&) const { return empty_list(); }
Effects Vandorelle::create_folder() { return {}; }
Effects Vandorelle::confirm_rename_folder() { return {}; }
Effects Vandorelle::request_delete_folder(const std::string&) { return {}; }
Effects Vandorelle::confirm_delete_folder() { return {}; }
Effects Vandorelle::folder_op_done(const Uuid&, const Outcome&) { return {}; }

Effects handle(Vandorelle& state, msg::NewFolderNameInput&& m) {
  state.new_folder_name = std::move(m.text);
  return {};
}

Effects handle(Vandorelle& state, msg::CreateFolder&&) { return state.create_folder(); }

Effects handle(Vandorelle& state, msg::BeginRenameFolder&& m) {
  state.folder_rename.emplace(m.name, m.name);
  return {};
}

Effects handle(Vandorelle& state, msg::RenameFolderInput&& m) {
  if (state.folder_rename) state.folder_rename->second = std::move(m.text);
  return {};
}

Effects handle(Vandorelle& state, msg::ConfirmRenameFolder&&) { return state.confirm_rename_folder(); }

Effects handle(Vandorelle& state, msg::CancelRenameFolder&&) {
  state.folder_rename.reset();
  return {};
}

Effects handle(Vandorelle& state, msg::RequestDeleteFolder&& m) { return state.request_delete_folder(m.name); }
Effects handle(Vandorelle& state, msg::ConfirmDeleteFolder&&) { return state.confirm_delete_folder(); }

Effects handle(Vandorelle& state, msg::CancelDeleteFolder&&) {
  state.pending_folder_delete.reset();
  state.status.clear();
  return {};
}

Effects handle(Vandorelle& state, msg::FolderOpFinished&& m) { return state.folder_op_done(m.account_id, m.result); }

Effects handle(Vandorelle& state, msg::FoldersLoaded&& m) {
  state.folders[m.account_id] = std::move(m.names);
  state.invalidate_visible_data();
  return {};
}

}  // namespace vandorelle::app_logic::state
