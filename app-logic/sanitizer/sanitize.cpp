#include "app-logic/sanitizer/sanitize.hpp"

#include <optional>

#include "app-logic/sanitizer/html_writer.hpp"
#include "app-logic/sanitizer/sanitize_policy.hpp"
#include "html/bounds.hpp"
#include "html/parse.hpp"

namespace vandorelle::app_logic::sanitizer {
namespace {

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
  html::Parse parse;
  const GumboNode* root = parse.run(html, html::Context::Body);
  return root == nullptr ? std::string() : write_clean_fragment(*root);
}

// The mail's markup up to the reader's bounds, cleaned; a cut one ends with
// a line saying so. Later passes read only this function's output, whose
// depth and attributes the writer bounds, so they need no pre-scan.
std::string clean_bounded(std::string_view html) {
  const html::Fit fit = html::fit(html);
  std::string fragment = clean(html.substr(0, fit.length));
  if (!fit.within) {
    fragment += "<p>";
    append_escaped_text(fragment, html::kShortenedNotice);
    fragment += "</p>";
  }
  return fragment;
}

}  // namespace

std::string sanitize_email_html(std::string_view html) {
  std::string doc = document(clean_bounded(html));
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    std::string again = document(clean(doc));
    if (again == doc) return doc;
    doc = std::move(again);
  }
  // Never seen settling: show nothing rather than something unstable.
  return document("");
}

}  // namespace vandorelle::app_logic::sanitizer
