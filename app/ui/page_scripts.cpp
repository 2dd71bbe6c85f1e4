/*
 * Binds the script names declared in the header to the text compiled in from the page files.
 */
#include "app/ui/page_scripts.hpp"

#include "app/ui/page/chat_watchers_js.hpp"
#include "app/ui/page/runtime_js.hpp"
#include "app/ui/page/search_js.hpp"
#include "app/ui/page/zoom_block_js.hpp"

namespace vandorelle::ui::page_scripts {

const std::string_view kRuntime = page_files::kRuntimeJs;
const std::string_view kZoomBlock = page_files::kZoomBlockJs;
const std::string_view kSearch = page_files::kSearchJs;
const std::string_view kChatWatchers = page_files::kChatWatchersJs;

// The names ops and ack must match the arguments the body is called with.
const std::string_view kApplyCall = "return window.vandorelle.apply(ops, ack);";

}  // namespace vandorelle::ui::page_scripts
