/*
 * Checks the text of log lines, timestamps and file names byte for byte. Fixed times and an output
 * that writes into a string take the place of the clock and the log, so the results are the same
 * on each run. The helpers build one line or one escaped text, and the tests compare it with the
 * full expected string.
 */
#include "logging/line_format.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "logging/crash_report.hpp"
#include "logging/day_file.hpp"

namespace vandorelle::logging {
namespace {

constexpr std::int64_t kDec14 = 1'797'243'072'123'456;  // 2026-12-14T10:11:12.123456Z

std::string line_of(Level level, std::string_view message, std::initializer_list<Field> fields, bool colour) {
  std::string text;
  StringOut out{text};
  // The fields are passed as a pointer and a length into the caller's initializer list, which
  // lives until the end of the call.
  write_line(out, LineParts{kDec14, level, "vandorelle", message, {fields.begin(), fields.size()}}, colour);
  return text;
}

std::string escaped(std::string_view text, bool quotes_too) {
  std::string out_text;
  StringOut out{out_text};
  write_escaped(out, text, quotes_too);
  return out_text;
}

// Text values are quoted, while numbers and booleans stand bare, so a reader can tell the text 42
// from the number.
TEST(LineFormat, WritesTimeLevelTargetMessageAndFields) {
  EXPECT_EQ(line_of(Level::Info, "Vandorelle starting",
                    {{"version", "0.1.0"}, {"os", std::string("linux")}, {"count", 42}, {"delta", -3},
                     {"ratio", 1.5}, {"ok", true}},
                    false),
            "2026-12-14T10:11:12.123456Z  INFO vandorelle: Vandorelle starting version=\"0.1.0\" os=\"linux\" "
            "count=42 delta=-3 ratio=1.5 ok=true\n");
}

TEST(LineFormat, LevelsAreRightAlignedInFive) {
  const std::vector<std::pair<Level, std::string>> cases = {
      {Level::Error, "ERROR"}, {Level::Warn, " WARN"}, {Level::Info, " INFO"},
      {Level::Debug, "DEBUG"}, {Level::Trace, "TRACE"}};
  for (const auto& [level, label] : cases) {
    // WARN and INFO get a leading space, so the target begins in the same column at each level.
    EXPECT_EQ(line_of(level, "m", {}, false), "2026-12-14T10:11:12.123456Z " + label + " vandorelle: m\n");
  }
}

TEST(LineFormat, ColouredLineIsThePlainLinePlusEscapeCodes) {
  const std::string coloured = line_of(Level::Error, "m", {{"k", "v"}}, true);
  EXPECT_NE(coloured.find("\x1b[31mERROR"), std::string::npos);
  // Removing each escape sequence, from the escape character to the closing m, must give back the
  // plain line exactly; colour may not change the text or its spacing.
  EXPECT_EQ(std::regex_replace(coloured, std::regex("\x1b\\[[0-9;]*m"), ""), line_of(Level::Error, "m", {{"k", "v"}}, false));
}

TEST(LineFormat, TimestampsAreUtcWithMicroseconds) {
  // The time -1 must round down to second -1 with 999999 microseconds; division that rounds toward
  // zero would give second 0 and a negative fraction. The other rows sit on a leap day and on both
  // sides of a new year.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "1970-01-01T00:00:00.000000Z"},
      {-1, "1969-12-31T23:59:59.999999Z"},
      {951'868'799'000'007, "2000-02-29T23:59:59.000007Z"},
      {1'735'689'599'999'999, "2024-12-31T23:59:59.999999Z"},
      {1'735'689'600'000'000, "2025-01-01T00:00:00.000000Z"},
  };
  for (const auto& [micros, text] : cases) {
    std::string stamp;
    StringOut out{stamp};
    write_timestamp(out, micros);
    EXPECT_EQ(stamp, text);
  }
}

// Text from a server must not be able to begin a new line or fake a field.
TEST(LineFormat, EscapesHostileFieldText) {
  // Each byte that is not valid UTF-8 becomes one replacement character, EF BF BD: the two bad
  // bytes FF and C3 give two, the three bytes of the surrogate give three. The text with a zero
  // byte needs its length of 8 stated, or the string would end at nul.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain text é ✓", "plain text é ✓"},
      {"a\nfake=1", "a\\nfake=1"},
      {"x\" forged=\"1", "x\\\" forged=\\\"1"},
      {"back\\slash", "back\\\\slash"},
      {"\r\t", "\\r\\t"},
      {"\x1b[31mred", "\\u{1b}[31mred"},
      {std::string("nul\0byte", 8), "nul\\u{0}byte"},
      {"del\x7f", "del\\u{7f}"},
      {"next\xC2\x85line", "next\\u{85}line"},  // U+0085, a C1 line break
      {"bad\xFF\xC3", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate is not UTF-8
  };
  for (const auto& [raw, want] : cases) EXPECT_EQ(escaped(raw, true), want) << raw;

  // The same rule seen in a whole line: the line break inside the value is written as a backslash
  // and n, so the forged entry stays within its quotes and the output is still one line.
  EXPECT_EQ(line_of(Level::Warn, "m", {{"subject", "hi\n2026-12-14T00:00:00.000000Z ERROR vandorelle: fake"}}, false),
            "2026-12-14T10:11:12.123456Z  WARN vandorelle: m "
            "subject=\"hi\\n2026-12-14T00:00:00.000000Z ERROR vandorelle: fake\"\n");
}

TEST(LineFormat, MessageEscapesControlCharactersOnly) {
  // Unlike a field value, the message is not enclosed in quotes, so quotes and backslashes in it
  // are left as they are.
  EXPECT_EQ(line_of(Level::Error, "panic: say \"hi\" \\o/\nlocation: <unknown>", {}, false),
            "2026-12-14T10:11:12.123456Z ERROR vandorelle: panic: say \"hi\" \\o/\\nlocation: <unknown>\n");
}

TEST(LineFormat, FileNamesUseTheUtcDate) {
  EXPECT_EQ(day_file_name(kDec14), "vandorelle.2026-12-14.log");
  // The name is built in the caller's buffer; its 25 characters and a closing zero fit in 32.
  char name[32];
  EXPECT_EQ(crash_file_name(kDec14, name, sizeof name), "crash-20261214-101112.txt");
}

}  // namespace
}  // namespace vandorelle::logging
