#include "app-logic/sanitizer/sanitize.hpp"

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
// How often a document that outgrows the reader's bounds is cut shorter,
// with more room kept each time, before it is given up.
constexpr std::size_t kMaxCuts = 3;

constexpr std::string_view kDocumentEnd = "</body></html>";

std::string document_start() {
  std::string out =
      "<!doctype html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\"";
  out.append(kDocumentPolicy);
  out.append("\"></head><body>");
  return out;
}

std::string document(std::string_view fragment) {
  std::string out = document_start();
  out.append(fragment);
  out.append(kDocumentEnd);
  return out;
}

std::string clean(std::string_view html) {
  html::Parse parse;
  const GumboNode* root = parse.run(html, html::Context::Body);
  return root == nullptr ? std::string() : write_clean_fragment(*root);
}

// A cut fragment ends with a line saying so.
std::string shortened(std::string fragment) {
  fragment += "<p>";
  append_escaped_text(fragment, html::kShortenedNotice);
  fragment += "</p>";
  return fragment;
}

// The mail's markup up to the reader's bounds, cleaned. Later passes read
// only this function's output, whose depth and attributes the writer
// bounds, so they need no pre-scan.
std::string clean_bounded(std::string_view html) {
  const html::Fit fit = html::fit(html);
  std::string fragment = clean(html.substr(0, fit.length));
  return fit.within ? fragment : shortened(std::move(fragment));
}

// The document of `fragment` once a pass leaves it unchanged.
std::string settle(std::string_view fragment) {
  std::string doc = document(fragment);
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    std::string again = document(clean(doc));
    if (again == doc) return doc;
    doc = std::move(again);
  }
  // Never seen settling: show nothing rather than something unstable.
  return document("");
}

// The bounds less the room that re-reading a cut clean document may fill:
// end tags for the elements open at the cut (the writer bounds their
// number), the notice and the document's own end tags; `times` more room on
// each further try.
html::Limits with_room(std::size_t times) {
  html::Limits limits;
  const std::size_t tags = times * (kMaxOutputDepth + 64);
  limits.max_bytes -= times * 64 * 1024;
  limits.max_tags -= tags;
  limits.max_depth_work -= tags * (kMaxOutputDepth + 64);
  return limits;
}

// The body of a clean document up to a tag that leaves room below the
// bounds. Every "<" the writer does not escape starts a tag.
std::string_view body_prefix(std::string_view doc, std::size_t times) {
  const std::size_t start = document_start().size();
  const std::size_t end = doc.rfind('<', html::fit(doc, with_room(times)).length);
  return end == std::string_view::npos || end < start ? std::string_view() : doc.substr(start, end - start);
}

}  // namespace

std::string sanitize_email_html(std::string_view html) {
  std::string doc = settle(clean_bounded(html));
  // The clean document grows by the end tags the parser implied, by escapes
  // and by its own tags; cut to within the bounds, the next pass reads it
  // whole and leaves it unchanged.
  for (std::size_t cut = 1; !html::fit(doc).within; ++cut) {
    if (cut > kMaxCuts) return document("");
    doc = settle(shortened(clean(body_prefix(doc, cut))));
  }
  return doc;
}

}  // namespace vandorelle::app_logic::sanitizer
