#pragma once

#include <string_view>

namespace vandorelle {

// The build's package version.
inline constexpr std::string_view kVersion = VANDORELLE_VERSION;

}  // namespace vandorelle
