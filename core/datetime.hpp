#pragma once
// A point in time together with the UTC offset it was written with.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vandorelle::core {

struct DateTime {
  std::int64_t unix_seconds = 0;    // the instant, seconds since the epoch (UTC)
  std::uint32_t nanos = 0;          // 0..999'999'999
  std::int32_t offset_seconds = 0;  // east of UTC

  static DateTime now_utc();
  static DateTime from_unix(std::int64_t seconds, std::int32_t offset_seconds = 0);

  // RFC 3339 with the stored offset ("2026-12-14T09:30:00+01:00", "Z" never
  // used for a zero offset: "+00:00"); fractional seconds only when non-zero.
  std::string to_rfc3339() const;
  // Same instant written in UTC with microseconds and "Z" (log time stamps).
  std::string to_rfc3339_utc_micros() const;
  // Parses RFC 3339 ("T" or space separator, "Z"/"z" or ±hh:mm offset,
  // optional fraction of up to 9 digits).
  static std::expected<DateTime, std::string> parse_rfc3339(std::string_view text);

  // The same instant with another offset.
  DateTime with_offset(std::int32_t offset_seconds) const;

  // Comparison is by instant: the offset takes no part, as for any two
  // moments written in different time zones.
  friend bool operator==(const DateTime& a, const DateTime& b) {
    return a.unix_seconds == b.unix_seconds && a.nanos == b.nanos;
  }
  friend std::strong_ordering operator<=>(const DateTime& a, const DateTime& b) {
    if (auto c = a.unix_seconds <=> b.unix_seconds; c != 0) return c;
    return a.nanos <=> b.nanos;
  }
};

// Civil date helpers (proleptic Gregorian), exposed for formatting code.
struct CivilTime {
  int year;
  unsigned month, day, hour, minute, second;
};
CivilTime civil_from_unix(std::int64_t seconds);
std::int64_t unix_from_civil(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                             unsigned second);

}  // namespace vandorelle::core
