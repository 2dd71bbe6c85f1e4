#include "providers/imap/store/row_texts.hpp"

#include "core/json_form.hpp"
#include "providers/imap/store/attachment_rows.hpp"
#include "providers/imap/store/date_text.hpp"
#include "providers/imap/store/imap_store.hpp"

namespace vandorelle::providers::imap::store {

core::provider::Result<RowTexts> RowTexts::of(const core::model::Message& m) {
  auto date = stored_date_text(m.date);
  if (!date) return std::unexpected(db_err(date.error()));
  return RowTexts{core::json_form::to_compact(m.from),
                  core::json_form::to_compact(m.to),
                  core::json_form::to_compact(m.cc),
                  std::move(*date),
                  attachments_to_json(m.attachments),
                  FtsValues::build(m.subject, m.body_text, m.body_html, m.from, m.to)};
}

}  // namespace vandorelle::providers::imap::store
