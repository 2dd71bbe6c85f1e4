#pragma once
// A linear, allocation-free pass over HTML tags, close to the HTML tokenizer
// (quoted attribute values, comments, raw-text elements), used to size up
// markup before the real parser sees it and to strip tags when it must not.

#include <cstddef>
#include <string_view>

namespace vandorelle::app_logic::body {

class TagVisitor {
 public:
  virtual ~TagVisitor() = default;
  virtual void on_text(std::string_view text) = 0;
  virtual void on_start_tag(std::string_view name, std::size_t attributes, bool self_closing) = 0;
  virtual void on_end_tag(std::string_view name) = 0;
  // Input read as no markup (comments, raw text, quoted values) that a
  // tokenizer in another state could still read as tags.
  virtual void on_skipped(std::string_view text) = 0;
  // Raw-text elements (script, style, ...) switch the tokenizer only in HTML
  // content; inside SVG or MathML the visitor knows better.
  virtual bool in_foreign_content() const = 0;
};

void scan_tags(std::string_view html, TagVisitor& visitor);

// Number of "<" followed by an ASCII letter or "/": what a tokenizer in
// another state could read as tags.
std::size_t count_tag_openings(std::string_view text);

bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace vandorelle::app_logic::body
