/*
 * Converts between Unix seconds and calendar fields, and reads and writes RFC 3339 text. A
 * DateTime keeps the instant as UTC seconds plus nanoseconds, with the offset held separately:
 * formatting adds the offset before splitting into fields, and parsing subtracts it after joining
 * them. Both directions rest on the same day count, and divisions round down so that instants
 * before 1970 work too.
 */
#include "core/datetime.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>

namespace vandorelle::core {
namespace {

// Howard Hinnant's days-from-civil and civil-from-days algorithms.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last and
  // keeps the other month lengths regular.
  y -= m <= 2;
  // Rounds down for negative years: -1 gives era -1, where plain division would give 0 and make
  // yoe negative.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from March 1. March 1 gives 2 / 5 = 0, and April 1 gives 155 / 5 = 31.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 moves day zero from 0000-03-01 to 1970-01-01.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// C++ division rounds toward zero; this rounds down. For -1 and 86400, q is 0 with a remainder of
// -1, so the result is -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The sign is taken first and the rest computed from the absolute value, so -1800 gives "-00:30".
// Seconds beyond a whole minute are dropped.
std::string offset_text(std::int32_t offset) {
  char sign = offset < 0 ? '-' : '+';
  std::int32_t abs = std::abs(offset);
  return fmt::format("{}{:02}:{:02}", sign, abs / 3600, (abs / 60) % 60);
}

// Uses the shortest of 3, 6 or 9 digits that loses nothing: 500000000 gives ".500", 1500000 gives
// ".001500" and 1500 gives ".000001500". Zero gives no fraction at all.
std::string fraction_text(std::uint32_t nanos) {
  if (nanos == 0) return {};
  if (nanos % 1'000'000 == 0) return fmt::format(".{:03}", nanos / 1'000'000);
  if (nanos % 1'000 == 0) return fmt::format(".{:06}", nanos / 1'000);
  return fmt::format(".{:09}", nanos);
}

// Moves pos only when all count digits were read. On failure out may already be overwritten, so
// callers must not use it.
bool read_digits(std::string_view s, std::size_t& pos, std::size_t count, unsigned& out) {
  if (pos + count > s.size()) return false;
  out = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<unsigned>(c - '0');
  }
  pos += count;
  return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

// The month must be 1 to 12, as it indexes the table. Century years are leap only when divisible
// by 400: 2000 is, 1900 is not.
unsigned days_in_month(int year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

CivilTime civil_from_unix(std::int64_t seconds) {
  std::int64_t days = floor_div(seconds, 86400);
  // Lies between 0 and 86399 because the days were rounded down. Second -1 is day -1 with 86399
  // left, which is 23:59:59 on 1969-12-31.
  auto secs = static_cast<unsigned>(seconds - days * 86400);
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  // Removes the leap days counted so far, so that dividing by 365 does not run over into the next
  // year near the end of a cycle.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // Undoes the March-based year: January and February belong to the following calendar year.
  return CivilTime{static_cast<int>(y + (m <= 2)), m, d, secs / 3600, (secs / 60) % 60, secs % 60};
}

// Does no range check, so a second of 60 simply runs into the next minute.
std::int64_t unix_from_civil(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                             unsigned second) {
  return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

DateTime DateTime::now_utc() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  // Rounding down keeps nanos within 0 to 999999999 even before 1970: -1 ns becomes second -1 with
  // 999999999 nanoseconds.
  return DateTime{floor_div(ns, 1'000'000'000), static_cast<std::uint32_t>(ns - floor_div(ns, 1'000'000'000) * 1'000'000'000), 0};
}

DateTime DateTime::from_unix(std::int64_t seconds, std::int32_t offset_seconds) {
  return DateTime{seconds, 0, offset_seconds};
}

// The instant stays the same; only the local time that to_rfc3339 prints changes.
DateTime DateTime::with_offset(std::int32_t offset) const { return DateTime{unix_seconds, nanos, offset}; }

std::string DateTime::to_rfc3339() const {
  CivilTime c = civil_from_unix(unix_seconds + offset_seconds);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}", c.year, c.month, c.day, c.hour, c.minute, c.second,
                     fraction_text(nanos), offset_text(offset_seconds));
}

// Ignores the stored offset and writes six fraction digits even for zero. Digits below a
// microsecond are cut, not rounded: 1999 ns prints as .000001.
std::string DateTime::to_rfc3339_utc_micros() const {
  CivilTime c = civil_from_unix(unix_seconds);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", c.year, c.month, c.day, c.hour, c.minute,
                     c.second, nanos / 1000);
}

std::expected<DateTime, std::string> DateTime::parse_rfc3339(std::string_view s) {
  std::size_t pos = 0;
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!read_digits(s, pos, 4, year) || !expect(s, pos, '-') || !read_digits(s, pos, 2, month) ||
      !expect(s, pos, '-') || !read_digits(s, pos, 2, day)) {
    return std::unexpected("input contains invalid characters");
  }
  if (pos >= s.size() || (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ')) {
    return std::unexpected("premature end of input");
  }
  ++pos;
  if (!read_digits(s, pos, 2, hour) || !expect(s, pos, ':') || !read_digits(s, pos, 2, minute) ||
      !expect(s, pos, ':') || !read_digits(s, pos, 2, second)) {
    return std::unexpected("input contains invalid characters");
  }
  // The month is tested first, so days_in_month is not called with an index outside its table.
  // Second 60 is let through for leap seconds.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(static_cast<int>(year), month) || hour > 23 ||
      minute > 59 || second > 60) {
    return std::unexpected("input is out of range");
  }
  std::uint32_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    std::size_t digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Digits after the ninth are consumed but ignored, which cuts the fraction and keeps nanos
      // from overflowing.
      if (digits < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(s[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return std::unexpected("input contains invalid characters");
    // Scales shorter fractions to nanoseconds: ".5" reads as 5 and is multiplied by ten eight
    // times, giving 500000000.
    for (std::size_t k = digits; k < 9; ++k) nanos *= 10;
  }
  std::int32_t offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int sign = s[pos] == '-' ? -1 : 1;
    ++pos;
    unsigned oh = 0, om = 0;
    if (!read_digits(s, pos, 2, oh) || !expect(s, pos, ':') || !read_digits(s, pos, 2, om) || oh > 23 ||
        om > 59) {
      return std::unexpected("input contains invalid characters");
    }
    // "+05:30" gives 19800 and "-05:30" gives -19800. With Z the offset stays 0.
    offset = sign * static_cast<std::int32_t>(oh * 3600 + om * 60);
  } else {
    return std::unexpected("premature end of input");
  }
  if (pos != s.size()) return std::unexpected("trailing input");
  // A leap second reads as the last second of its minute plus one second.
  std::int64_t local = unix_from_civil(static_cast<int>(year), month, day, hour, minute, second);
  // The fields are local time, so the offset is subtracted to reach UTC: 01:00:00+01:00 on
  // 1970-01-01 is 3600 - 3600 = 0. The offset is kept so that formatting can restore the local
  // time.
  return DateTime{local - offset, nanos, offset};
}

}  // namespace vandorelle::core
