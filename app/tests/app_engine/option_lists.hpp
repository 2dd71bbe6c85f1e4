#pragma once
// The list of options that the web view opens for a select is drawn by the
// toolkit, in its theme, outside the page: its entries are measured on what
// the toolkit draws.

#include <string>
#include <string_view>

#include "app/tests/engine/harness.hpp"

namespace vandorelle::ui::testing {

// Opens the list of the select matching `selector` with a real click,
// measures every entry at rest and under the pointer against AA (4.5:1), and
// closes the list again: one line per entry that falls short.
std::string illegible_option_list(PageHarness& page, std::string_view selector, std::string_view where);

}  // namespace vandorelle::ui::testing
