#pragma once
// Messages that move between accounts, conversations, folders, the settings
// page and the account form, and that edit the form's fields.

#include "app-logic/state/messages/common.hpp"

namespace vandorelle::app_logic::state::msg {

struct SelectAccount {
  std::size_t index = 0;
};
struct SelectConversation {
  std::size_t row = 0;  // into the visible list
};
struct CloseConversation {};
struct SelectFolder {
  std::string name;
};
struct ShowAddAccount {};
struct EditAccount {};
struct OpenSettings {};
struct CloseSettings {};
struct SelectSettingsTab {
  bool account_tab = true;
};
struct CloseForm {};
struct RequestRemoveAccount {};
struct CancelRemoveAccount {};
struct DismissReauth {};
struct FormName {
  std::string text;
};
struct FormPassword {
  std::string text;
};
struct FormEmail {
  std::string text;
};
struct FormImapHost {
  std::string text;
};
struct FormImapPort {
  std::string text;
};
struct FormSmtpHost {
  std::string text;
};
struct FormSmtpPort {
  std::string text;
};
struct ToggleRecipients {
  std::string message_id;
};
struct ToggleExpanded {
  std::string message_id;
};

}  // namespace vandorelle::app_logic::state::msg
