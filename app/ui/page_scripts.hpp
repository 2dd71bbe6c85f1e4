#pragma once
// Scripts installed into every page as user scripts (the page itself may not
// carry script markup), and the fixed function bodies the host calls in it.
// The scripts are compiled in from their files in app/ui/page/.

#include <string_view>

namespace vandorelle::ui::page_scripts {

// The page runtime: applies patches, reports bound events, keeps focus, caret
// and in-flight keystrokes of controlled fields. Runs at document end.
extern const std::string_view kRuntime;

// Blocks page zoom by Control+wheel and Control/Meta with "+", "-", "=" or "0".
// Runs at document start.
extern const std::string_view kZoomBlock;

// The search line: sends its contents (free text and field pills) as a
// "search-changed" event after every edit; inserts the pill of the field
// chosen in the field selector at the caret, and empties the line on the
// clear button. Runs at document end, after the runtime.
extern const std::string_view kSearch;

// The chat pane's watchers: the older-messages sentinel, the unread
// observer, the composer's autosize and its focus tracker. They find their
// elements by id or attribute, re-bind as the page changes, and report plain
// values as events of type "report". Runs at document end, after kRuntime.
extern const std::string_view kChatWatchers;

// Body called with the arguments `ops` (JSON text) and `ack` (number).
extern const std::string_view kApplyCall;

// The name of the script-message channel from the page to the host.
inline constexpr const char* kMessageChannel = "vandorelle";

}  // namespace vandorelle::ui::page_scripts
