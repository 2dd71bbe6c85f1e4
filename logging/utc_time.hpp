#pragma once
// Calendar fields of a UTC instant, computed with integer arithmetic only so
// that the crash path (inside a signal handler) can name its file and stamp its
// line without gmtime_r, which is not async-signal-safe.

#include <cstdint>
#include <ctime>

namespace vandorelle::logging {

struct UtcTime {
  int year;
  int month;   // 1..12
  int day;     // 1..31
  int hour;
  int minute;
  int second;
  int micros;  // 0..999999
};

constexpr UtcTime utc_from_micros(std::int64_t unix_micros) {
  std::int64_t secs = unix_micros / 1'000'000;
  std::int64_t micros = unix_micros % 1'000'000;
  if (micros < 0) {
    micros += 1'000'000;
    --secs;
  }
  std::int64_t days = secs / 86'400;
  std::int64_t sod = secs % 86'400;
  if (sod < 0) {
    sod += 86'400;
    --days;
  }
  // Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil_from_days).
  const std::int64_t z = days + 719'468;
  const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const std::int64_t doe = z - era * 146'097;
  const std::int64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return UtcTime{static_cast<int>(y),          static_cast<int>(m),
                 static_cast<int>(d),          static_cast<int>(sod / 3'600),
                 static_cast<int>(sod / 60 % 60), static_cast<int>(sod % 60),
                 static_cast<int>(micros)};
}

// The current time from clock_gettime, which is async-signal-safe.
inline std::int64_t unix_micros_now() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1'000;
}

}  // namespace vandorelle::logging
