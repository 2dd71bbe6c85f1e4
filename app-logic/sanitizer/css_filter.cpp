#include "app-logic/sanitizer/css_filter.hpp"

#include <algorithm>
#include <array>

#include "app-logic/sanitizer/css_tokens.hpp"
#include "app-logic/urls/urls.hpp"
#include "core/text.hpp"

namespace vandorelle::app_logic::sanitizer {
namespace {

using namespace std::string_view_literals;

// Looked for in the check form of a piece, where a url() of a public web
// URL no longer stands: any other url() is a URL the filter does not let
// through. @import stays out whatever its URL: the sheet it loads is never
// filtered.
constexpr std::array kForbidden = {"url("sv,    "image-set("sv,    "image("sv, "expression("sv,
                                   "@import"sv, "-moz-binding"sv, "src("sv};
// Property names that attach code to an element (after the "*" and "_"
// prefixes of old hacks, which some engines ignored).
constexpr std::array kBehaviorProperties = {"behavior:"sv, "-ms-behavior:"sv};
// Stands in the check form for a string and for a url() of a public web URL:
// no forbidden word holds it, so none can be formed across it.
constexpr char kOpaque = '"';

void append_lower(std::string& out, std::string_view text) {
  for (const char c : text) out.push_back(core::text::ascii_lower(c));
}

bool delimits_piece(const CssToken& t) {
  return t.kind == CssTokenKind::Delim && (t.value == ";" || t.value == "{" || t.value == "}");
}

// The check form of one piece: its tokens with white space and comments
// dropped, names lower-case with their escapes decoded, strings and the
// url()s of public web URLs replaced by kOpaque. Tokens stand next to each
// other, so "ex/**/pression(" still reads as "expression(", as old engines
// that dropped comments first read it.
class PieceForm {
 public:
  void take(const CssToken& t) {
    if (t.kind == CssTokenKind::Whitespace || (url_ != UrlFunction::None && take_url_argument(t))) return;
    switch (t.kind) {
      case CssTokenKind::String:
      case CssTokenKind::BadString: form_.push_back(kOpaque); break;
      case CssTokenKind::Url: judge_url(t.value); break;
      case CssTokenKind::BadUrl: form_ += "url("; break;
      case CssTokenKind::Function: take_function(t.value); break;
      case CssTokenKind::AtKeyword: form_.push_back('@'), append_lower(form_, t.value); break;
      case CssTokenKind::Hash: form_.push_back('#'), append_lower(form_, t.value); break;
      default: append_lower(form_, t.value);
    }
  }

  // Ends the piece and tells whether it holds a forbidden construct.
  bool forbidden() {
    if (url_ != UrlFunction::None) form_ += "url(";
    const bool found = std::ranges::any_of(kForbidden, [&](std::string_view w) { return form_.contains(w); });
    return found || behavior_property();
  }

 private:
  // Where a url( whose argument is a string stands: before the string, or
  // after it, waiting for ")".
  enum class UrlFunction { None, Opened, Argument };

  void judge_url(std::string_view url) {
    if (urls::public_web_url(url)) form_.push_back(kOpaque);
    else form_ += "url(";
  }

  void take_function(std::string_view name) {
    if (core::text::ascii_iequals(name, "url")) {
      url_ = UrlFunction::Opened;
      return;
    }
    append_lower(form_, name);
    form_.push_back('(');
  }

  // url( followed by one string and ")" is a URL as a url token is; anything
  // else in it leaves a url( that no URL makes good.
  bool take_url_argument(const CssToken& t) {
    if (url_ == UrlFunction::Opened && t.kind == CssTokenKind::String) {
      argument_ = t.value;
      url_ = UrlFunction::Argument;
      return true;
    }
    const bool closed = url_ == UrlFunction::Argument && t.kind == CssTokenKind::Delim && t.value == ")";
    url_ = UrlFunction::None;
    if (!closed) {
      form_ += "url(";
      return false;
    }
    judge_url(argument_);
    return true;
  }

  bool behavior_property() const {
    const auto start = form_.find_first_not_of("*_");
    if (start == std::string::npos) return false;
    const std::string_view property = std::string_view(form_).substr(start);
    return std::ranges::any_of(kBehaviorProperties, [&](std::string_view name) { return property.starts_with(name); });
  }

  std::string form_;
  UrlFunction url_ = UrlFunction::None;
  std::string argument_;
};

// Reads `css` once and hands over each piece: the text up to a ";", "{" or
// "}" token, that delimiter ('\0' after the last piece), and whether the
// piece holds a forbidden construct.
template <typename Sink>
void for_each_piece(std::string_view css, Sink&& sink) {
  CssTokenizer tokenizer(css);
  CssToken token;
  PieceForm piece;
  std::size_t start = 0;
  while (tokenizer.next(token)) {
    if (!delimits_piece(token)) {
      piece.take(token);
      continue;
    }
    sink(css.substr(start, token.begin - start), token.value[0], piece.forbidden());
    piece = PieceForm();
    start = token.end;
  }
  sink(css.substr(start), '\0', piece.forbidden());
}

}  // namespace

bool css_forbidden(std::string_view css) {
  bool found = false;
  for_each_piece(css, [&](std::string_view, char, bool forbidden) { found = found || forbidden; });
  return found;
}

std::string filter_css(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  for_each_piece(css, [&](std::string_view piece, char delimiter, bool forbidden) {
    if (!forbidden) out.append(piece);
    if (delimiter != '\0') out.push_back(delimiter);
  });
  return out;
}

}  // namespace vandorelle::app_logic::sanitizer
