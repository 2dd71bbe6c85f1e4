/*
 * Checks the text helpers of the message views: the sender glyph, the zone offset, absolute and
 * relative times, and one-line truncation. Tables of inputs and expected strings drive most cases.
 * Results that depend on process-wide state, the TZ variable or the character locale, run inside
 * guard objects that set it on construction and put it back when the scope ends.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "app-logic/format/format.hpp"
#include "tests/support/temp_dir.hpp"

namespace vandorelle::app_logic::format {
namespace {

// The fields are the wall clock at `offset`, so the offset is subtracted to reach the instant:
// 09:05 at 3600 is 08:05 UTC.
core::DateTime at(int year, unsigned month, unsigned day, unsigned hour, unsigned minute, std::int32_t offset) {
  return core::DateTime::from_unix(core::unix_from_civil(year, month, day, hour, minute, 0) - offset, offset);
}

core::model::Message message_at(core::DateTime date) {
  core::model::Message m;
  m.date = date;
  return m;
}

// Runs the test under a POSIX TZ rule and restores the process's zone after.
class TimeZone {
 public:
  explicit TimeZone(const char* rule) {
    // Copied because setenv may invalidate the pointer from getenv. An empty optional means TZ was
    // unset, which differs from set but empty.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", rule, 1);
    tzset();
  }
  ~TimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(IconGlyph, FirstCharacterUpperCased) {
  // Upper-casing may yield two letters, and an invalid byte becomes U+FFFD. The "\xff" literal is
  // split so that the hex escape does not swallow "abc".
  const std::pair<std::string, std::string> cases[] = {
      {"", "?"},         {"fox", "F"},          {"Panda", "P"},          {" fox", " "},
      {"\u00e9clair", "\u00c9"}, {"\u00dfeta", "SS"}, {"\u65e5\u672c", "\u65e5"}, {"\xff" "abc", "\ufffd"},
  };
  for (const auto& [name, glyph] : cases) EXPECT_EQ(icon_glyph(name), glyph) << name;
}

// Runs the test with the character type of a Turkish locale, made in a
// private locale path from the C.UTF-8 tables (the case mapping only looks at
// the locale's name), and restores the process's locale after.
class TurkishCharacterType {
 public:
  TurkishCharacterType() {
    const auto locale = dir_.path() / "tr_TR.UTF-8";
    std::filesystem::create_directories(locale);
    std::filesystem::copy_file("/usr/lib/locale/C.utf8/LC_CTYPE", locale / "LC_CTYPE");
    // Copied at once, since a later setlocale may overwrite the returned string.
    old_ = std::setlocale(LC_CTYPE, nullptr);
    // Must precede the setlocale below, which searches LOCPATH for the locale.
    setenv("LOCPATH", dir_.path().c_str(), 1);
    active_ = std::setlocale(LC_CTYPE, "tr_TR.UTF-8") != nullptr;
  }
  ~TurkishCharacterType() {
    std::setlocale(LC_CTYPE, old_.c_str());
    unsetenv("LOCPATH");
  }
  bool active() const { return active_; }

 private:
  testing::TempDir dir_;
  std::string old_;
  bool active_ = false;
};

TEST(IconGlyph, SameUnderATurkishLocale) {
  TurkishCharacterType turkish;
  ASSERT_TRUE(turkish.active());
  // Turkish case rules would turn "i" into the dotted capital U+0130.
  EXPECT_EQ(icon_glyph("ivan"), "I");
  EXPECT_EQ(icon_glyph("\u00dfeta"), "SS");
}

TEST(LocalOffset, FollowsTheZoneAndItsDaylightSaving) {
  // POSIX offsets count westward, so CET-1 is one hour east of UTC.
  const TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(local_offset(core::unix_from_civil(2024, 1, 15, 12, 0, 0)), 3600);
  EXPECT_EQ(local_offset(core::unix_from_civil(2024, 7, 15, 12, 0, 0)), 7200);
  // Destroyed before `zone`, so the first rule returns and then the process's own.
  const TimeZone west("EST5");
  EXPECT_EQ(local_offset(core::unix_from_civil(2024, 7, 15, 12, 0, 0)), -5 * 3600);
}

TEST(FormatTime, ShowsTheMessageInstantAtTheLocalOffset) {
  struct Case {
    core::DateTime date;
    std::int32_t local;
    std::string expected;
  };
  // Only the instant and the local offset count: 01:30 at +1h is 00:30 UTC, which at -5h is 19:30
  // the day before.
  const Case cases[] = {
      {at(2024, 3, 7, 9, 5, 3600), 3600, "2024-03-07 09:05"},
      {at(2024, 3, 7, 8, 5, 0), 3600, "2024-03-07 09:05"},
      {at(2024, 3, 7, 1, 30, 3600), -5 * 3600, "2024-03-06 19:30"},
      {at(2024, 12, 31, 23, 59, -3600), 19800, "2025-01-01 06:29"},
      {at(987, 1, 2, 3, 4, 0), 0, "0987-01-02 03:04"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_time(message_at(c.date), c.local), c.expected) << c.expected;
}

TEST(FormatTime, WithoutOffsetUsesTheProcessZone) {
  const TimeZone zone("UTC0");
  EXPECT_EQ(format_time(message_at(at(2024, 3, 7, 9, 5, 3600))), "2024-03-07 08:05");
}

TEST(FormatRelative, CalendarDaysDecideBetweenTimeWeekdayAndDate) {
  const core::DateTime now = at(2024, 3, 7, 0, 1, 3600);  // a Thursday
  struct Case {
    core::DateTime now;
    core::DateTime time;
    std::string expected;
  };
  // One to six calendar days back give a weekday, older or later days a date, with the year only
  // when it differs from that of `now`. The 1969 row covers negative Unix times.
  const Case cases[] = {
      {now, at(2024, 3, 7, 0, 0, 3600), "00:00"},
      {now, at(2024, 3, 7, 18, 30, 3600), "18:30"},          // later the same day
      {now, at(2024, 3, 6, 23, 59, 3600), "wed."},           // two minutes ago, yesterday
      {now, at(2024, 3, 1, 12, 0, 3600), "fri."},            // six days
      {now, at(2024, 2, 29, 23, 59, 3600), "29 February"},   // seven days
      {now, at(2024, 3, 8, 0, 0, 3600), "8 March"},          // a later day
      {now, at(2023, 3, 7, 10, 0, 3600), "7 March 2023"},
      {at(2024, 1, 2, 9, 0, 0), at(2023, 12, 30, 9, 0, 0), "sat."},  // the weekday rule wins over the year
      {at(2024, 1, 2, 9, 0, 0), at(2023, 12, 23, 9, 0, 0), "23 December 2023"},
      {at(1969, 12, 31, 12, 0, 0), at(1969, 12, 29, 12, 0, 0), "mon."},
  };
  for (const auto& c : cases) EXPECT_EQ(format_relative(c.now, c.time), c.expected) << c.expected;
}

TEST(Truncate, OneLineCutAtCharacters) {
  struct Case {
    std::string text;
    std::size_t n;
    std::string expected;
  };
  // The limit counts characters, not bytes, and the ellipsis comes on top of it. CR and LF each
  // become a space, so CRLF leaves two.
  const Case cases[] = {
      {"hello", 5, "hello"},
      {"hello!", 5, "hello\u2026"},
      {"a\r\nb\nc\rd", 20, "a  b c d"},
      {"\u00e9t\u00e9 \u65e5\u672c", 3, "\u00e9t\u00e9\u2026"},
      {"", 0, ""},
      {"x", 0, "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(truncate(c.text, c.n), c.expected) << c.text;
}

}  // namespace
}  // namespace vandorelle::app_logic::format
