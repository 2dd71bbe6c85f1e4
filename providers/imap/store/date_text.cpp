#include "providers/imap/store/date_text.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace vandorelle::providers::imap::store {
namespace {

std::string fraction(std::uint32_t nanos) {
  if (nanos == 0) return {};
  std::string digits = fmt::format("{:09}", nanos);
  digits.erase(digits.find_last_not_of('0') + 1);
  return "." + digits;
}

std::string offset(std::int32_t seconds) {
  if (seconds == 0) return "Z";
  std::int32_t magnitude = std::abs(seconds);
  return fmt::format("{}{:02}:{:02}", seconds < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
}

}  // namespace

std::expected<std::string, std::string> stored_date_text(const core::DateTime& date) {
  if (date.offset_seconds % 60 != 0 || std::abs(date.offset_seconds) >= 86400) {
    return std::unexpected(fmt::format("the UTC offset of {} seconds cannot be written in RFC 3339",
                                       date.offset_seconds));
  }
  core::CivilTime c = core::civil_from_unix(date.unix_seconds + date.offset_seconds);
  if (c.year < 0 || c.year > 9999) {
    return std::unexpected(fmt::format("the year {} cannot be written in RFC 3339", c.year));
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}", c.year, c.month, c.day, c.hour, c.minute, c.second,
                     fraction(date.nanos), offset(date.offset_seconds));
}

}  // namespace vandorelle::providers::imap::store
