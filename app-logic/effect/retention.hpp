#pragma once
// The date before which an account's cached bodies are freed.

#include <optional>
#include <string>

#include "core/datetime.hpp"
#include "core/model.hpp"

namespace vandorelle::app_logic::effect {

// `now` minus the account's retention window, as RFC 3339 in UTC ("Z", a
// fraction only when not zero); none for AllTime or a date that cannot be
// written.
std::optional<std::string> retention_cutoff(const core::model::Account& account,
                                            const core::DateTime& now = core::DateTime::now_utc());

}  // namespace vandorelle::app_logic::effect
