// Regrouping the unified list off the UI thread.

#include "app-logic/effect/unified_answer.hpp"

#include "app-logic/state/unified.hpp"
#include "app-logic/state/visible.hpp"

namespace vandorelle::app_logic::effect {

state::msg::UnifiedGrouped unified_answer(const Effect::GroupUnified& e) {
  auto unified = state::group_unified(e.per_folder, e.account, e.all_mail_folders);
  state::apply_titles(unified, e.titles);
  return {e.account.id, e.number, std::move(unified)};
}

}  // namespace vandorelle::app_logic::effect
