#include "app-logic/effect/retention.hpp"

#include "providers/imap/store/date_text.hpp"

namespace vandorelle::app_logic::effect {

std::optional<std::string> retention_cutoff(const core::model::Account& account, const core::DateTime& now) {
  auto days = core::model::retention_days(account.retention);
  if (!days) return std::nullopt;
  core::DateTime cutoff = now.with_offset(0);
  cutoff.unix_seconds -= static_cast<std::int64_t>(*days) * 86'400;
  // The store compares this text with dates it wrote the same way.
  auto text = providers::imap::store::stored_date_text(cutoff);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace vandorelle::app_logic::effect
