#pragma once
// Which links from mail may be handed to the desktop.

#include <expected>
#include <string>
#include <string_view>

namespace vandorelle::app_logic::state {

// The URL as a URL parser reads it (leading and trailing control characters
// and spaces removed, tabs and line breaks removed anywhere) when its scheme
// is http, https or mailto in any case (a mailto link reduced to what
// safe_mailto keeps); otherwise the reason it is refused.
std::expected<std::string, std::string> openable_link(std::string_view url);

}  // namespace vandorelle::app_logic::state
