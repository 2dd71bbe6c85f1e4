/*
 * Turns timestamps into the texts shown for messages. A time is shifted by its UTC offset first
 * and then split into calendar fields as if it were UTC, so day numbers and clock times agree with
 * each other. The relative form compares local day numbers, not elapsed hours.
 */
#include <fmt/core.h>

#include <array>

#include "app-logic/format/format.hpp"

namespace vandorelle::app_logic::format {

namespace {

constexpr std::int64_t kDay = 86'400;
// Exclusive limit on both sides.
constexpr long kMaxOffset = 26 * 3'600;
constexpr std::array<const char*, 12> kMonths{"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
// Indexed from Thursday: 1970-01-01, day 0, was one.
constexpr std::array<const char*, 7> kWeekdays{"thu.", "fri.", "sat.", "sun.", "mon.", "tue.", "wed."};

core::CivilTime local_civil(const core::DateTime& t) { return core::civil_from_unix(t.unix_seconds + t.offset_seconds); }

}  // namespace

std::int64_t local_day(const core::DateTime& t) {
  const std::int64_t local = t.unix_seconds + t.offset_seconds;
  // Rounds down, where plain division would round toward zero and merge the days around 1970: -1
  // gives day -1, -86400 also -1, and -86401 gives -2.
  return local >= 0 ? local / kDay : -((-local + kDay - 1) / kDay);
}

std::int32_t local_offset(std::time_t at) {
  std::tm tm{};
  if (localtime_r(&at, &tm) == nullptr) return 0;
  const long offset = tm.tm_gmtoff;
  return offset > -kMaxOffset && offset < kMaxOffset ? static_cast<std::int32_t>(offset) : 0;
}

std::int32_t local_offset() { return local_offset(std::time(nullptr)); }

std::string format_time(const core::model::Message& message, std::int32_t offset_seconds) {
  const auto c = local_civil(message.date.with_offset(offset_seconds));
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", c.year, c.month, c.day, c.hour, c.minute);
}

std::string format_time(const core::model::Message& message) { return format_time(message, local_offset()); }

std::string format_relative(const core::DateTime& now, const core::DateTime& time) {
  const std::int64_t days = local_day(now) - local_day(time);
  const auto t = local_civil(time);
  if (days == 0) return fmt::format("{:02}:{:02}", t.hour, t.minute);
  // Seven days back would repeat today's weekday name, so it gets a date, as does a time on a
  // future day.
  if (days >= 1 && days <= 6) {
    // The remainder of a negative day is negative, so 7 is added: day -1 gives 6, "wed.", and day
    // 19789 (2024-03-07) gives 0, "thu.".
    const std::int64_t from_thursday = ((local_day(time) % 7) + 7) % 7;
    return kWeekdays[static_cast<std::size_t>(from_thursday)];
  }
  const char* month = kMonths[t.month - 1];
  if (t.year == local_civil(now).year) return fmt::format("{} {}", t.day, month);
  return fmt::format("{} {} {}", t.day, month, t.year);
}

}  // namespace vandorelle::app_logic::format
