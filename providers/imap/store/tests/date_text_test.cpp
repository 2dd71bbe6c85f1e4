// The cache's date text: written digit by digit, it must read exactly as the
// formatted text it replaced, for every kind of date a row can carry, and
// parse back to the very date.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <tuple>

#include "providers/imap/store/date_text.hpp"

namespace vandorelle::providers::imap::store::testing {
namespace {

using core::DateTime;

// The text as fmt wrote it before.
std::string formatted(const DateTime& date) {
  core::CivilTime c = core::civil_from_unix(date.unix_seconds + date.offset_seconds);
  std::string fraction;
  if (date.nanos != 0) {
    fraction = fmt::format(".{:09}", date.nanos);
    fraction.erase(fraction.find_last_not_of('0') + 1);
  }
  const int magnitude = std::abs(date.offset_seconds);
  const std::string offset = date.offset_seconds == 0 ? "Z"
                                                      : fmt::format("{}{:02}:{:02}", date.offset_seconds < 0 ? '-' : '+',
                                                                    magnitude / 3600, magnitude / 60 % 60);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}", c.year, c.month, c.day, c.hour, c.minute, c.second,
                     fraction, offset);
}

TEST(StoredDateText, WritesWhatTheFormattedTextWrote) {
  const DateTime table[] = {
      {0, 0, 0},                              // the epoch a date-less message gets
      {1772357400, 0, 7200},                  // 09:30 at +02:00
      {1772357400, 500'000'000, -34200},      // a half second at -09:30
      {1772357400, 1, 86340},                 // one nanosecond, +23:59
      {1772357400, 999'999'999, -86340},      // -23:59
      {-62167219200, 0, 0},                   // 0000-01-01
      {253402300799, 120'000'000, 0},         // 9999-12-31T23:59:59.12
  };
  for (const DateTime& date : table) {
    EXPECT_EQ(stored_date_text(date).value(), formatted(date)) << date.unix_seconds;
  }
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<std::int64_t> seconds(-62167219200 + 86400, 253402300799 - 86400);
  std::uniform_int_distribution<std::int32_t> minutes(-1439, 1439);
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t nanos = i % 3 == 0 ? 0 : static_cast<std::uint32_t>(rng() % 1'000'000'000) / (i % 5 + 1);
    const DateTime date{seconds(rng), nanos, minutes(rng) * 60};
    const std::string text = stored_date_text(date).value();
    ASSERT_EQ(text, formatted(date)) << date.unix_seconds << " " << date.offset_seconds;
    // A synced row's read-back form is taken to hold its date unchanged.
    const DateTime back = DateTime::parse_rfc3339(text).value();
    ASSERT_EQ(std::tie(back.unix_seconds, back.nanos, back.offset_seconds),
              std::tie(date.unix_seconds, date.nanos, date.offset_seconds))
        << text;
  }
}

TEST(StoredDateText, RefusesWhatRfc3339CannotWrite) {
  for (const DateTime& date : {DateTime{0, 0, 30}, DateTime{0, 0, 86400}, DateTime{-62167219200 - 1, 0, 0},
                               DateTime{253402300800, 0, 0}}) {
    EXPECT_FALSE(stored_date_text(date)) << date.unix_seconds << " " << date.offset_seconds;
  }
}

}  // namespace
}  // namespace vandorelle::providers::imap::store::testing
