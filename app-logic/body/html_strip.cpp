#include "app-logic/body/html_strip.hpp"

#include <array>
#include <charconv>

#include "app-logic/body/html_layout.hpp"
#include "app-logic/body/html_scanner.hpp"
#include "app-logic/body/utf8.hpp"

namespace vandorelle::app_logic::body {

namespace {

struct Entity {
  std::string_view name;
  char32_t code_point;
};
constexpr std::array<Entity, 7> kEntities{
    {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}, {"shy", 0xAD}}};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// A numeric reference body ("#39", "#x27") as a code point, or U+FFFD.
char32_t numeric_reference(std::string_view body) {
  const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
  const std::string_view digits = body.substr(hex ? 2 : 1);
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
  const bool ok = ec == std::errc{} && end == digits.data() + digits.size() && value > 0 && value <= 0x10FFFF &&
                  !(value >= 0xD800 && value <= 0xDFFF);
  return ok ? static_cast<char32_t>(value) : 0xFFFD;
}

// Decodes the reference at `amp` when it is one; returns the bytes consumed
// (0 when the '&' stands for itself).
std::size_t reference(std::string_view text, std::size_t amp, std::string& out) {
  // Looking only a few bytes ahead keeps text full of '&' linear.
  const std::size_t near = text.substr(amp, 12).find(';');
  if (near == std::string_view::npos || near < 2) return 0;
  const std::size_t semi = amp + near;
  const std::string_view body = text.substr(amp + 1, semi - amp - 1);
  if (body[0] == '#') {
    utf8::append(out, numeric_reference(body));
    return semi - amp + 1;
  }
  for (const auto& e : kEntities) {
    if (body == e.name) {
      utf8::append(out, e.code_point);
      return semi - amp + 1;
    }
  }
  return 0;
}

class Stripper final : public TagVisitor {
 public:
  std::string take() { return std::move(out_); }

  void on_text(std::string_view text) override {
    for (std::size_t i = 0; i < text.size();) {
      if (is_space(text[i])) {
        space_ = true;
        ++i;
        continue;
      }
      if (space_ && !out_.empty() && out_.back() != '\n') out_ += ' ';
      space_ = false;
      const std::size_t used = text[i] == '&' ? reference(text, i, out_) : 0;
      if (used == 0) out_ += text[i];
      i += used == 0 ? 1 : used;
    }
  }

  void on_start_tag(std::string_view name, std::size_t, bool) override { boundary(name); }
  void on_end_tag(std::string_view name) override { boundary(name); }
  void on_skipped(std::string_view) override {}
  bool in_foreign_content() const override { return false; }

 private:
  void boundary(std::string_view name) {
    const GumboTag tag = gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size()));
    const Break b = break_around(tag);
    if (tag == GUMBO_TAG_BR || b != Break::None) out_ += '\n';
    if (b == Break::Paragraph) out_ += '\n';
    if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) space_ = true;
    if (b != Break::None) space_ = false;
  }

  std::string out_;
  bool space_ = false;
};

}  // namespace

std::string strip_tags(std::string_view html) {
  Stripper stripper;
  scan_tags(html, stripper);
  return utf8::make_valid(stripper.take());
}

}  // namespace vandorelle::app_logic::body
