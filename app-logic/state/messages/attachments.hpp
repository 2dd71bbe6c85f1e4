#pragma once
// Messages of attachments, the HTML view of a message, remote content and the
// log export.

#include "app-logic/state/messages/common.hpp"

namespace vandorelle::app_logic::state::msg {

// The attachment `index` of the message `message_id` listed from `row`:
// messages with identical headers share the id, each with its own files.
struct OpenAttachment {
  std::string message_id;
  std::size_t index = 0;
  std::optional<core::model::StoredRow> row = std::nullopt;
};
struct AttachmentOpened {
  std::optional<std::string> error;
};
struct SaveAttachment {
  std::string message_id;
  std::size_t index = 0;
  std::optional<core::model::StoredRow> row = std::nullopt;
};
// The text to show, none when the user cancelled, or the error text.
using SavedOutcome = std::expected<std::optional<std::string>, std::string>;
struct AttachmentSaved {
  SavedOutcome result;
};
struct ExportLogs {};
struct LogsExported {
  SavedOutcome result;
};
struct RequestRemoteContent {
  std::string message_id;
};
struct ConfirmRemoteContent {
  std::string message_id;
  bool display = false;
};
struct HtmlViewOpened {
  std::optional<std::string> error;
};

}  // namespace vandorelle::app_logic::state::msg
