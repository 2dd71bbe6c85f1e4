#include "app-logic/attachments/sanitize.hpp"

#include <optional>

#include "app-logic/attachments/gumbo_arena.hpp"
#include "app-logic/attachments/html_writer.hpp"
#include "app-logic/attachments/input_bounds.hpp"
#include "app-logic/attachments/sanitize_policy.hpp"

namespace vandorelle::app_logic::attachments {
namespace {

// Far above what a real message needs from the parser (a 2 MiB newsletter
// stays under 100 MiB), far below what quadratic cloning would take.
constexpr std::size_t kParseBudget = 192 * 1024 * 1024;

// A cleaned fragment may still parse differently (a row lifted out of a
// removed element gains a tbody); each pass settles more, and the result is
// returned only once a pass leaves it unchanged.
constexpr int kMaxPasses = 4;

std::string document(std::string_view fragment) {
  std::string out =
      "<!doctype html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\"";
  out.append(kDocumentPolicy);
  out.append("\"></head><body>");
  out.append(fragment);
  out.append("</body></html>");
  return out;
}

std::string clean(std::string_view html) {
  GumboArena arena(kParseBudget);
  const GumboNode* root = arena.parse_fragment(html.substr(0, bounded_length(html)));
  return root == nullptr ? std::string() : write_clean_fragment(*root);
}

}  // namespace

std::string sanitize_email_html(std::string_view html) {
  std::string doc = document(clean(html));
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    std::string again = document(clean(doc));
    if (again == doc) return doc;
    doc = std::move(again);
  }
  // Never seen settling: show nothing rather than something unstable.
  return document("");
}

}  // namespace vandorelle::app_logic::attachments
