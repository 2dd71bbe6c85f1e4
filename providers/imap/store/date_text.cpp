/*
 * Formats a date as RFC 3339 text by appending digits directly to one string. The offset and the
 * local year are checked first, because the digit helpers cannot report a value that does not fit
 * its field.
 */
#include "providers/imap/store/date_text.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <utility>

namespace vandorelle::providers::imap::store {
namespace {

// Digits written into place: fmt's run-time format parsing cost more than
// the rest of a synced row's texts together.
void put_digits(std::string& out, unsigned value, int width) {
  const std::size_t at = out.size();
  out.append(static_cast<std::size_t>(width), '0');
  // Fills from the right over the zeros: 7 at width 2 gives "07". Digits beyond the width are
  // dropped from the left, so callers must pass values that fit.
  for (std::size_t i = out.size(); i > at && value > 0; value /= 10) out[--i] = static_cast<char>('0' + value % 10);
}

void put_fraction(std::string& out, std::uint32_t nanos) {
  if (nanos == 0) return;
  out += '.';
  put_digits(out, nanos, 9);
  // 500000000 becomes ".5" and 1000000 becomes ".001". The early return for zero ensures a nonzero
  // digit remains after the point.
  out.erase(out.find_last_not_of('0') + 1);
}

void put_offset(std::string& out, std::int32_t seconds) {
  if (seconds == 0) {
    out += 'Z';
    return;
  }
  const auto magnitude = static_cast<unsigned>(std::abs(seconds));
  out += seconds < 0 ? '-' : '+';
  put_digits(out, magnitude / 3600, 2);
  out += ':';
  // For -19800 seconds the hours are 5 and the minutes 330 % 60 = 30, giving "-05:30".
  put_digits(out, magnitude / 60 % 60, 2);
}

}  // namespace

std::expected<std::string, std::string> stored_date_text(const core::DateTime& date) {
  if (date.offset_seconds % 60 != 0 || std::abs(date.offset_seconds) >= 86400) {
    return std::unexpected(fmt::format("the UTC offset of {} seconds cannot be written in RFC 3339",
                                       date.offset_seconds));
  }
  // The offset is added before splitting, so the fields, and the year tested next, are local time.
  core::CivilTime c = core::civil_from_unix(date.unix_seconds + date.offset_seconds);
  if (c.year < 0 || c.year > 9999) {
    return std::unexpected(fmt::format("the year {} cannot be written in RFC 3339", c.year));
  }
  std::string text;
  // The longest result: 19 for date and time, 10 for the fraction, 6 for the offset.
  text.reserve(35);
  put_digits(text, static_cast<unsigned>(c.year), 4);
  for (auto [separator, value] : {std::pair{'-', c.month}, {'-', c.day}, {'T', c.hour}, {':', c.minute},
                                  {':', c.second}}) {
    text += separator;
    put_digits(text, value, 2);
  }
  put_fraction(text, date.nanos);
  put_offset(text, date.offset_seconds);
  return text;
}

}  // namespace vandorelle::providers::imap::store
