#pragma once
// Messages of the folder list and folder operations.

#include "app-logic/state/messages/common.hpp"

namespace vandorelle::app_logic::state::msg {

struct NewFolderNameInput {
  std::string text;
};
struct CreateFolder {};
struct BeginRenameFolder {
  std::string name;
};
struct RenameFolderInput {
  std::string text;
};
struct ConfirmRenameFolder {};
struct CancelRenameFolder {};
struct RequestDeleteFolder {
  std::string name;
};
struct ConfirmDeleteFolder {};
struct CancelDeleteFolder {};
struct FolderOpFinished {
  Uuid account_id;
  Outcome result;
};
struct FoldersLoaded {
  Uuid account_id;
  std::vector<std::string> names;
  // The folders whose messages repeat those of the others (all mail); none
  // when the listing failed, which leaves the known ones as they are.
  std::optional<std::vector<std::string>> all_mail = std::nullopt;
};

}  // namespace vandorelle::app_logic::state::msg
