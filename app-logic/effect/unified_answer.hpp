#pragma once
// The answer to a regrouping of the unified list, made on its worker thread.

#include "app-logic/effect/effect.hpp"
#include "app-logic/state/message.hpp"

namespace vandorelle::app_logic::effect {

state::msg::UnifiedGrouped unified_answer(const Effect::GroupUnified& e);

}  // namespace vandorelle::app_logic::effect
