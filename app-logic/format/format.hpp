#pragma once
// Display texts built from model values: the avatar letter, message times,
// the conversation list's relative time and one-line previews. The clock and
// the time zone come in as arguments where tests must fix them.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "core/datetime.hpp"
#include "core/model.hpp"

namespace vandorelle::app_logic::format {

// The first character upper-cased (possibly several characters), "?" for "".
std::string icon_glyph(std::string_view text);

// Offset from UTC in seconds of the process's time zone at `at` (now by
// default); 0 when unknown or not strictly within ±26 hours.
std::int32_t local_offset(std::time_t at);
std::int32_t local_offset();

// "2024-03-07 09:05": the message's date at the given offset from UTC.
std::string format_time(const core::model::Message& message, std::int32_t offset_seconds);
std::string format_time(const core::model::Message& message);

// Whole days since 1970-01-01 of the calendar date of `t` at its own offset.
std::int64_t local_day(const core::DateTime& t);

// Short time of the conversation list; both values are read at their own
// offsets, which the caller makes the local one.
std::string format_relative(const core::DateTime& now, const core::DateTime& time);

// One line: line ends become spaces, cut to `max_chars` characters plus "…".
std::string truncate(std::string_view text, std::size_t max_chars);

}  // namespace vandorelle::app_logic::format
