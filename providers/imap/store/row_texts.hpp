#pragma once
// The texts a message row and its index entry are written from, computed
// apart from the store's connection, so that a sync can compute them on
// another thread while the writer binds the rows before.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "core/provider.hpp"
#include "core/uuid.hpp"
#include "providers/imap/store/fts.hpp"

namespace vandorelle::providers::imap::store {

struct RowTexts {
  std::string from_json, to_json, cc_json, date, attachments_json;
  FtsValues index;

  // Fails ("imap store: …") for a date the cache cannot write.
  static core::provider::Result<RowTexts> of(const core::model::Message& message);
};

struct PreparedRow {
  std::uint32_t uid = 0;
  core::model::Message message;
  RowTexts texts;
};

// The message that reading the row back from `folder` gives, decoded from
// the very texts it is written with; nothing where reading it back would
// leave it out.
std::optional<core::model::Message> stored_form(const PreparedRow& row, std::string_view folder,
                                                const core::Uuid& account_id);
// Appends the same to `forms`, taking the row's message where it can
// instead of copying it; false, appending nothing, where reading the row
// would leave it out.
bool append_stored_form(PreparedRow&& row, std::string_view folder, const core::Uuid& account_id,
                        std::vector<core::model::Message>& forms);

}  // namespace vandorelle::providers::imap::store
