#pragma once
// One arm of `update` per application message. Each group of arms lives in
// the file of its concern (navigation, core, views, selection, composer,
// search, update_check, accounts, attachments); a message without an arm is
// a link error.

#include "app-logic/state/vandorelle.hpp"

namespace vandorelle::app_logic::state {

#define VANDORELLE_DECLARE_ARM(name) Effects handle(Vandorelle& state, msg::name&& message);
VANDORELLE_MESSAGES(VANDORELLE_DECLARE_ARM, VANDORELLE_DECLARE_ARM)
#undef VANDORELLE_DECLARE_ARM

}  // namespace vandorelle::app_logic::state
