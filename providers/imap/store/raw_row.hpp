#pragma once
// One selected message row before decoding, and its decoding into a mail message.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "core/provider.hpp"
#include "core/uuid.hpp"
#include "providers/imap/store/sqlite.hpp"

namespace vandorelle::providers::imap::store {

// The result columns every message reader selects, in RawRow's order; the
// server folder and UID come last so that a row that does not decode can be
// named in the log.
inline constexpr std::string_view kMessageColumns =
    "m.id, m.from_json, m.to_json, m.cc_json, m.date_rfc3339, m.subject,\n"
    "                        m.body_text, m.body_html, m.attachments_json, m.display_folder,\n"
    "                        m.is_trashed, m.seen, m.folder, m.uid";

// How much of the plain-text body a header read keeps: more than any list
// shows of it, so that a preview cut from it equals one cut from the body.
inline constexpr int kHeaderPreviewChars = 64;

// kMessageColumns without the bodies: the start of the plain text, no HTML.
inline constexpr std::string_view kHeaderColumns =
    "m.id, m.from_json, m.to_json, m.cc_json, m.date_rfc3339, m.subject,\n"
    "                        substr(m.body_text, 1, 64), NULL, m.attachments_json, m.display_folder,\n"
    "                        m.is_trashed, m.seen, m.folder, m.uid";

// Cuts a message read whole down to what the header read gives for its
// row: the plain text's first kHeaderPreviewChars characters, counted as
// SQLite's substr() counts them, no HTML, the bodies marked deferred.
void cut_to_header_form(core::model::Message& message);

struct RawRow {
  std::string id;
  std::string from_json;
  std::string to_json;
  std::string cc_json;
  std::string date_rfc3339;
  std::string subject;
  std::string body_text;
  std::optional<std::string> body_html;
  std::string attachments_json;
  std::string display_folder;
  bool is_trashed = false;
  bool seen = false;
  std::string folder;
  std::int64_t uid = 0;

  // Reads the current row of a statement selecting kMessageColumns; a value of
  // an unexpected storage class is an error.
  static sqlite::DbResult<RawRow> read(const sqlite::Statement& stmt);

  // The mail message of this row, owned by `account_id`, naming the row;
  // from_me is false.
  core::provider::Result<core::model::Message> into_message(const core::Uuid& account_id) &&;
};

// Decodes the current row of a statement selecting kMessageColumns onto
// `messages`; a row that does not decode is left out and logged, so that one
// damaged row does not hide the rest of the account's mail.
void append_decoded(const sqlite::Statement& stmt, const core::Uuid& account_id,
                    std::vector<core::model::Message>& messages);

}  // namespace vandorelle::providers::imap::store
