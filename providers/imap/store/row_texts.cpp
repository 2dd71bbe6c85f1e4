#include "providers/imap/store/row_texts.hpp"

#include <algorithm>
#include <utility>

#include "providers/imap/store/attachment_rows.hpp"
#include "providers/imap/store/compact_json.hpp"
#include "providers/imap/store/date_text.hpp"
#include "providers/imap/store/imap_store.hpp"
#include "providers/imap/store/raw_row.hpp"

namespace vandorelle::providers::imap::store {

core::provider::Result<RowTexts> RowTexts::of(const core::model::Message& m) {
  auto date = stored_date_text(m.date);
  if (!date) return std::unexpected(db_err(date.error()));
  return RowTexts{compact_address_text(m.from),
                  compact_addresses_text(m.to),
                  compact_addresses_text(m.cc),
                  std::move(*date),
                  attachments_to_json(m.attachments),
                  FtsValues::build(m.subject, m.body_text, m.body_html.to_view(), m.from, m.to)};
}

namespace {

// Whether the JSON columns give back exactly the message's own values, so
// that its stored form is the message itself. The date always comes back
// as it was: a date its text cannot hold fails the row before.
bool reads_back_unchanged(const core::model::Message& m) {
  auto attachment = [](const core::model::Attachment& a) {
    return is_unescaped_json_text(a.filename) && is_unescaped_json_text(a.content_type);
  };
  return is_plain_address(m.from) && std::ranges::all_of(m.to, is_plain_address) &&
         std::ranges::all_of(m.cc, is_plain_address) && std::ranges::all_of(m.attachments, attachment);
}

// Makes the message what the row reader builds: only what a row holds.
void make_as_read(core::model::Message& m, std::string_view folder, std::uint32_t uid, const core::Uuid& account_id) {
  m.account_id = account_id;
  m.from_me = false;
  m.body_deferred = false;
  m.row.reset();
  if (uid > 0) m.row = core::model::StoredRow{std::string(folder), uid};
}

// The row's texts decoded again, as the row reader does.
std::optional<core::model::Message> decoded_form(const PreparedRow& row, std::string_view folder,
                                                 const core::Uuid& account_id) {
  const auto& m = row.message;
  const auto& t = row.texts;
  // In the column order of RawRow.
  RawRow raw{m.id,        t.from_json,        t.to_json, t.cc_json,    t.date, m.subject,           m.body_text,
             m.body_html.to_optional(), t.attachments_json, m.folder,  m.is_trashed, m.seen, std::string(folder), row.uid};
  auto message = std::move(raw).into_message(account_id);
  if (!message) return std::nullopt;
  return std::move(*message);
}

}  // namespace

std::optional<core::model::Message> stored_form(const PreparedRow& row, std::string_view folder,
                                                const core::Uuid& account_id) {
  // Decoding the texts again costs more than the rest of a row's texts.
  if (!reads_back_unchanged(row.message)) return decoded_form(row, folder, account_id);
  core::model::Message m = row.message;
  make_as_read(m, folder, row.uid, account_id);
  return m;
}

bool append_stored_form(PreparedRow&& row, std::string_view folder, const core::Uuid& account_id,
                        std::vector<core::model::Message>& forms) {
  if (reads_back_unchanged(row.message)) {
    forms.push_back(std::move(row.message));
    make_as_read(forms.back(), folder, row.uid, account_id);
    return true;
  }
  auto form = decoded_form(row, folder, account_id);
  if (!form) return false;
  forms.push_back(std::move(*form));
  return true;
}

}  // namespace vandorelle::providers::imap::store
