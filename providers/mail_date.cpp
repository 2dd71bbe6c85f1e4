/*
 * Reads a mail date from left to right with one cursor that the helper functions share. Each
 * helper picks up where the one before it stopped, so the order of calls is the grammar: optional
 * day name, day, month, year, time, zone. A required part that is missing or out of range ends the
 * parse with no result. The civil time is turned into seconds first, and the zone's offset is
 * taken off at the end.
 */
#include "providers/mail_date.hpp"

#include <array>
#include <cctype>
#include <string>

namespace vandorelle::providers {
namespace {

class Scanner {
 public:
  // Keeps only a view, so the text must outlive the scanner.
  explicit Scanner(std::string_view s) : s_(s) {}

  // Skips white space, commas-free comments "( ... )" included.
  void skip_space() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++pos_;
      } else if (c == '(') {
        // Consumes at least the opening parenthesis, so this loop moves forward on each pass.
        skip_comment();
      } else {
        break;
      }
    }
  }

  bool eat(char c) {
    skip_space();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Digits, returned with their count; nothing when none.
  std::optional<std::pair<int, int>> number() {
    skip_space();
    int value = 0, count = 0;
    // Nine digits at most keep the value within an int; a tenth stays unread. The cast matters
    // because isdigit is undefined for negative char values.
    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_])) && count < 9) {
      value = value * 10 + (s_[pos_] - '0');
      ++pos_;
      ++count;
    }
    if (count == 0) return std::nullopt;
    // The count keeps what the value loses: "0530" gives 530 with count 4, which the zone and year
    // checks rely on.
    return std::make_pair(value, count);
  }

  std::string word() {
    skip_space();
    std::string w;
    while (pos_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[pos_]))) {
      w.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(s_[pos_]))));
      ++pos_;
    }
    return w;
  }

  char peek() {
    skip_space();
    return pos_ < s_.size() ? s_[pos_] : '\0';
  }

  void advance() { ++pos_; }
  std::size_t pos() const { return pos_; }
  void reset(std::size_t p) { pos_ = p; }

 private:
  // Entered with the cursor on "(", so depth is 1 before a ")" can count. In "(a (b) c)" it goes
  // 1, 2, 1, 0 and stops there; an unclosed comment runs to the end of the text.
  void skip_comment() {
    int depth = 0;
    while (pos_ < s_.size()) {
      char c = s_[pos_++];
      // An escaped parenthesis must not change the depth.
      if (c == '\\' && pos_ < s_.size()) {
        ++pos_;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        return;
      }
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

// Compares the first three letters only, so "mar" and "march" both give 3. Expects lower case, as
// word() returns it; 0 means no month.
int month_number(std::string_view w) {
  static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                               "jul", "aug", "sep", "oct", "nov", "dec"};
  if (w.size() < 3) return 0;
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (w.substr(0, 3) == kMonths[i]) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::optional<int> zone_name_offset(std::string_view w) {
  struct Zone {
    std::string_view name;
    int hours;
  };
  static constexpr Zone kZones[] = {{"ut", 0},   {"utc", 0},  {"gmt", 0},  {"z", 0},    {"est", -5},
                                    {"edt", -4}, {"cst", -6}, {"cdt", -5}, {"mst", -7}, {"mdt", -6},
                                    {"pst", -8}, {"pdt", -7}};
  for (const auto& z : kZones) {
    if (w == z.name) return z.hours * 3600;
  }
  if (!w.empty()) return 0;  // military and unknown zones carry no usable offset
  return std::nullopt;
}

// Goes by the digits written, not the value: "26" becomes 2026, "126" also 2026, while "0026"
// stays 26.
int full_year(int year, int digits) {
  if (digits == 2) return year < 50 ? 2000 + year : 1900 + year;
  if (digits == 3) return 1900 + year;
  return year;
}

// The month must already be 1 to 12, as it indexes the table.
bool valid_day(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int max = month == 2 && leap ? 29 : kDays[month - 1];
  return day >= 1 && day <= max;
}

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0;
};

std::optional<TimeOfDay> read_time(Scanner& sc) {
  TimeOfDay t;
  auto h = sc.number();
  if (!h || !sc.eat(':')) return std::nullopt;
  auto m = sc.number();
  if (!m) return std::nullopt;
  t.hour = h->first;
  t.minute = m->first;
  if (sc.eat(':')) {
    auto s = sc.number();
    if (!s) return std::nullopt;
    t.second = s->first;
  }
  // Only upper bounds are needed, since number() reads no sign. Second 60 passes here and is
  // lowered below.
  if (t.hour > 23 || t.minute > 59 || t.second > 60) return std::nullopt;
  if (t.second == 60) t.second = 59;
  return t;
}

std::optional<int> read_zone(Scanner& sc) {
  char c = sc.peek();
  if (c == '+' || c == '-') {
    sc.advance();
    auto n = sc.number();
    if (!n || n->second != 4) return std::nullopt;
    // "+0530" is read as 530, split into 5 and 30, and gives 19800 seconds.
    int hh = n->first / 100, mm = n->first % 100;
    if (mm > 59) return std::nullopt;
    int offset = hh * 3600 + mm * 60;
    return c == '-' ? -offset : offset;
  }
  std::string w = sc.word();
  if (w.empty()) return 0;  // no zone at all: read as UTC
  return zone_name_offset(w);
}

}  // namespace

std::optional<core::DateTime> parse_mail_date(std::string_view text) {
  Scanner sc(text);
  std::size_t start = sc.pos();
  std::string first = sc.word();
  if (!first.empty()) {
    sc.eat(',');  // day name, comma optional in the wild
  } else {
    sc.reset(start);
  }
  auto day = sc.number();
  // A text starting with a four-digit year, such as "2026-03-01", ends here.
  if (!day || day->second > 2) return std::nullopt;
  // The dashes are optional, so "01-Mar-26" reads like "01 Mar 26".
  sc.eat('-');
  int month = month_number(sc.word());
  if (month == 0) return std::nullopt;
  sc.eat('-');
  auto year = sc.number();
  if (!year || year->second < 2 || year->second > 4) return std::nullopt;
  int y = full_year(year->first, year->second);
  if (!valid_day(y, month, day->first)) return std::nullopt;
  auto time = read_time(sc);
  if (!time) return std::nullopt;
  auto zone = read_zone(sc);
  if (!zone) return std::nullopt;
  std::int64_t local = core::unix_from_civil(y, static_cast<unsigned>(month), static_cast<unsigned>(day->first),
                                             static_cast<unsigned>(time->hour),
                                             static_cast<unsigned>(time->minute),
                                             static_cast<unsigned>(time->second));
  // Local time minus offset is UTC: 10:00 at +0100 is 09:00, 3600 seconds less.
  return core::DateTime{local - *zone, 0, *zone};
}

}  // namespace vandorelle::providers
