// The pre-scan reads tags as the HTML tokenizer does and estimates the tree
// the builder makes, so that hostile markup is caught before the builder
// spends seconds on it, while ordinary mail passes whole.

#include <gtest/gtest.h>

#include <string>

#include "html/bounds.hpp"
#include "html/entities.hpp"
#include "html/scan.hpp"

namespace vandorelle::html {
namespace {

std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

std::string many_attributes(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += " a" + std::to_string(i);
  return out;
}

TEST(HtmlBounds, CountsWhatTheBuilderWouldSee) {
  const Limits limits{.max_bytes = 10'000, .max_tags = 200, .max_depth = 4, .max_depth_work = 10'000, .max_attributes_per_tag = 3,
                      .max_attributes = 6, .max_hidden_tags = 2};
  struct Case {
    std::string html;
    bool within;
  };
  const Case cases[] = {
      {"<div><div><div><div>x</div></div></div></div>", true},
      {"<div><div><div><div><div>", false},
      {"<div></div><div></div><div></div><div></div><div></div>", true},
      {"<p><p><p><p><p><li><li><td><td><br><br><img><img>", true},  // close their siblings or never open
      {"<ul><li><div><li><div><li><div><li><div>", true},
      {"<div><div><div><div></span><div>", false},                   // a stray end tag closes nothing
      {"<span><div></span><span><div></span><span>", false},         // nor past a div
      {"<a b=1 c d>", true},
      {"<a b=1 c d e>", false},
      {"<a b c d><a b c d><a b>", false},
      {"<a title=\"x > <div><div><div><div><div>\">", true},  // a quoted value holds no tags
      {"<a title='>'><div><div><div>", true},
      {"<!--<div><div><div><div><div>-->", true},
      {"<!--><div><div><div><div><div>-->", false},  // "<!-->" ends the comment at once
      {"<!---><div><div><div><div><div>-->", false},
      {"<!-- a --!><div><div><div><div><div>", false},
      {"<script><div><div><div></script>", false},  // raw text that could be read as tags
      {"<svg><title><div><div><div><div><div>", false},  // title in SVG holds markup
      {"<svg><style><g/><g/><g/></style></svg>", true},
      {"<math><x/><x/><x/><x/><x/></math>", true},
      {"<div/><div/><div/><div/><div/>", false},  // "/>" closes nothing in HTML
      {"<div><b><i></div>", true},
      {"<div><b id=1><i></div>" + repeat("<div>x</div>", 80), false},  // re-opened before each later text
      {std::string(10'001, 'x'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(fit(c.html, limits).within, c.within) << c.html;
}

TEST(HtmlBounds, CutsBeforeTheTagThatCrossesABound) {
  EXPECT_EQ(fit("<p>a<p>b<p>c<p>d", {.max_tags = 3}).length, std::string("<p>a<p>b<p>c").size());
  EXPECT_EQ(fit("<div><div></div><div><div>x", {.max_depth = 2}).length, std::string("<div><div></div><div>").size());
  EXPECT_EQ(fit("<b a b>x<i a b c>", {.max_attributes_per_tag = 2}).length, std::string("<b a b>x").size());
  EXPECT_EQ(fit("ab\xc3\xa9z", {.max_bytes = 4}).length, 4u);
  EXPECT_EQ(fit("abc\xc3\xa9", {.max_bytes = 4}).length, 3u);
  const Fit whole = fit("<p>all</p>");
  EXPECT_TRUE(whole.within);
  EXPECT_EQ(whole.length, 10u);
}

// Each of these held a sync worker for half a minute once; with the default
// bounds they are caught, and ordinary legacy markup is not.
TEST(HtmlBounds, HostileShapesAreCaughtAndLegacyMarkupPasses) {
  const std::string divs = repeat("<div>", 100'000);
  const std::string deep_then_wide = repeat("<span>", 4'000) + repeat("</p>", 50'000);
  for (const std::string& hostile :
       {"<!-->" + divs, "<!--->" + divs, "<!-- a --!>" + divs, "<!--><p" + many_attributes(100'000) + ">",
        "<svg><title>" + divs, divs, "<p" + many_attributes(100'000) + ">x", repeat("<b><i>", 60'000) + "x", deep_then_wide}) {
    EXPECT_FALSE(fit(hostile).within) << hostile.substr(0, 24);
  }
  const std::string list = "<ul>" + repeat("<li><b>item <a href=\"https://x.org/\">link</a></li>\n", 1'500) + "</ul>";
  const std::string table =
      "<table>" + repeat("<tr><td><font face=\"Arial\"><b>cell <a href=\"https://x.org/\">x</a></td></tr>\n", 2'100) +
      "</table>";
  EXPECT_TRUE(fit(list).within);
  EXPECT_TRUE(fit(table).within);
}

TEST(HtmlScan, ReadsAttributesOfTheTagAsWritten) {
  std::vector<std::string> hrefs;
  scan("<A HREF='https://a.org/?x=1&amp;y' title=x>a</a><a name=n href=https://b.org>b</a><a href>c</a><a>",
       [&](const Token& t) {
         if (t.kind == TokenKind::StartTag) hrefs.emplace_back(attribute(t, "href").value_or("(none)"));
         return true;
       });
  EXPECT_EQ(hrefs, (std::vector<std::string>{"https://a.org/?x=1&amp;y", "https://b.org", "", "(none)"}));
}

TEST(HtmlEntities, DecodesReferencesAndKeepsTheRest) {
  EXPECT_EQ(decode_references("a&amp;b&#39;&#x263A;&bogus; &#0;&#x110000; & &lt;"),
            "a&b'\u263a&bogus; \ufffd\ufffd & <");
}

}  // namespace
}  // namespace vandorelle::html
