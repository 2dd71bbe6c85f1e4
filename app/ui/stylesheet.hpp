#pragma once
// The page's one stylesheet, compiled in from app/ui/page/stylesheet.css: a
// dark theme (default) and a light one as custom properties on ".theme-root",
// the application frame, and every view class.

#include <string_view>

namespace vandorelle::ui {

std::string_view stylesheet();

}  // namespace vandorelle::ui
