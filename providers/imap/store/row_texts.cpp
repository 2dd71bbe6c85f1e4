#include "providers/imap/store/row_texts.hpp"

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
                  FtsValues::build(m.subject, m.body_text, m.body_html, m.from, m.to)};
}

std::optional<core::model::Message> stored_form(const PreparedRow& row, std::string_view folder,
                                                const core::Uuid& account_id) {
  const auto& m = row.message;
  const auto& t = row.texts;
  // In the column order of RawRow.
  RawRow raw{m.id,        t.from_json,        t.to_json, t.cc_json,    t.date, m.subject,           m.body_text,
             m.body_html, t.attachments_json, m.folder,  m.is_trashed, m.seen, std::string(folder), row.uid};
  auto message = std::move(raw).into_message(account_id);
  if (!message) return std::nullopt;
  return std::move(*message);
}

}  // namespace vandorelle::providers::imap::store
