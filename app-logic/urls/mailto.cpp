#include "app-logic/urls/urls.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "core/text.hpp"
#include "core/text_marks.hpp"

namespace vandorelle::app_logic::urls {
namespace {

bool kept_as_is(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '@' || c == ',' || c == '+';
}

std::string percent_encoded(std::string_view text) { return core::text::percent_encoded(text, kept_as_is); }

// The decoded value up to its first line break, NUL or other unsafe mark:
// what follows a line break would be read as a further header, and what
// follows a NUL is cut off or kept depending on the program reading it.
std::string single_line(std::string_view encoded) {
  std::string value = core::text::percent_decoded(encoded);
  value.resize(core::text::first_unsafe_mark(value));
  return value;
}

struct Field {
  std::string_view name;
  bool multi_line;
};

constexpr std::array kKept = {Field{"to", false}, Field{"cc", false}, Field{"subject", false}, Field{"body", true}};

std::optional<std::string> kept_field(std::string_view pair) {
  const auto equals = pair.find('=');
  const std::string name = core::text::ascii_lower(core::text::percent_decoded(pair.substr(0, equals)));
  const std::string_view value = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
  for (const auto& field : kKept) {
    if (name != field.name) continue;
    const std::string decoded = field.multi_line ? core::text::percent_decoded(value) : single_line(value);
    return std::string(field.name) + "=" + percent_encoded(decoded);
  }
  return std::nullopt;
}

}  // namespace

std::string safe_mailto(std::string_view url) {
  url.remove_prefix(std::min(url.size(), url.find(':') + 1));
  url = url.substr(0, url.find('#'));
  const auto question = url.find('?');
  std::string out = "mailto:" + percent_encoded(single_line(url.substr(0, question)));
  if (question == std::string_view::npos) return out;
  std::string_view query = url.substr(question + 1);
  char separator = '?';
  while (!query.empty()) {
    const auto amp = query.find('&');
    if (auto field = kept_field(query.substr(0, amp))) {
      out.push_back(separator);
      out += *field;
      separator = '&';
    }
    query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
  }
  return out;
}

}  // namespace vandorelle::app_logic::urls
