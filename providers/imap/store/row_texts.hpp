#pragma once
// The texts a message row and its index entry are written from, computed
// apart from the store's connection, so that a sync can compute them on
// another thread while the writer binds the rows before.

#include <cstdint>
#include <string>

#include "core/model.hpp"
#include "core/provider.hpp"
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

}  // namespace vandorelle::providers::imap::store
