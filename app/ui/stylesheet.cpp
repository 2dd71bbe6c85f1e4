/*
 * Returns a view of the compiled-in CSS text.
 */
#include "app/ui/stylesheet.hpp"

#include "app/ui/page/stylesheet_css.hpp"

namespace vandorelle::ui {

std::string_view stylesheet() { return page_files::kStylesheetCss; }

}  // namespace vandorelle::ui
