#pragma once
// The desktop services the effects use, carried out on the main loop: native
// file dialogs and opening files and links with the default applications.

#include <memory>

#include "app-logic/effect/desktop.hpp"

namespace vandorelle {

std::shared_ptr<app_logic::effect::Desktop> make_gtk_desktop();

}  // namespace vandorelle
