// The HTML sanitiser: hostile bodies, the allow-lists, the document form,
// the fixed point and the bounds on what the parser is given.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app-logic/sanitizer/css_filter.hpp"
#include "app-logic/sanitizer/css_tokens.hpp"
#include "app-logic/sanitizer/sanitize.hpp"
#include "app-logic/sanitizer/sanitize_policy.hpp"
#include "app-logic/urls/urls.hpp"
#include "app-logic/tests/sanitize_audit.hpp"
#include "html/bounds.hpp"

namespace vandorelle::app_logic::testing {
namespace {

using sanitizer::sanitize_email_html;

std::string lower(std::string s) {
  // The cast through unsigned char matters because tolower is undefined for negative char values,
  // which UTF-8 bytes can be where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Builds, byte for byte, the document the sanitiser is expected to write around a clean body.
// DocumentFormAndPolicy compares whole outputs with it, so a change to the emitted head must be
// made here as well. The body is inserted unescaped and must already be in its final form.
std::string doc(std::string_view body) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\"" +
         std::string(sanitizer::kDocumentPolicy) + "\"></head><body>" + std::string(body) + "</body></html>";
}

// One input with the text that must not survive it. Pieces are plain substrings searched for in
// the lower-cased body, so a piece with an upper-case letter could never be found and its check
// would pass without testing anything.
struct Hostile {
  std::string html;
  std::vector<std::string> absent;  // lower-case pieces the output must not hold
};

// Many cases turn on two readers disagreeing about the same bytes. In "jav&#x09;ascript:" the
// reference is a tab, which URL parsers drop, leaving "javascript:". In "<scr<script>ipt>"
// removing the inner tag must not join the rest into a new one. In the noscript case, a parser
// with scripting off sees a title attribute, while one with scripting on ends the element at the
// first "</noscript>" and would make the img live.
const std::vector<Hostile>& hostile_bodies() {
  // Built on the first call and shared afterwards, so the returned reference stays valid for the
  // whole run.
  static const std::vector<Hostile> cases = {
      {"<script>alert(1)</script>ok", {"<script", "alert"}},
      {"<SCRIPT SRC=//x.example/a.js></SCRIPT>", {"script", "x.example"}},
      {"<scr<script>ipt>alert(1)</script>", {"<script"}},
      {"<script/x>alert(1)</script><ScRiPt >alert(2)</sCrIpT >", {"script", "alert"}},
      {"<img src=x onerror=alert(1)><body onload=alert(2)><div onmouseover='alert(3)'>x</div>",
       {"onerror", "onload", "onmouseover"}},
      {"<a href=\"jav&#x09;ascript:alert(1)\">a</a>", {"href", "script"}},
      {"<a href=\"&#106;&#97;vascript:alert(1)\">a</a>", {"href"}},
      {"<a href=\" \x01javascript:alert(1)\">a</a>", {"\x01"}},
      {"<a href=\"java\nscript:alert(1)\">a</a><a href=\"java\rscript:alert(1)\">b</a>", {"href"}},
      {"<a href=\"JaVaScRiPt&colon;alert(1)\">a</a>", {"href"}},
      {"<a href=\"&Tab;javascript:alert(1)\">a</a><a href=\"javascript&NewLine;:alert(1)\">b</a>", {"href"}},
      {"<a href=\"vbscript:msgbox(1)\">a</a><a href=\"data:text/html,<script>alert(1)</script>\">b</a>", {"href"}},
      {"<img src=\"javascript:alert(1)\"><blockquote cite=\"javascript:alert(1)\">q</blockquote>", {"src", "cite"}},
      {"<svg><script>alert(1)</script><a xlink:href=\"javascript:alert(1)\">x</a></svg>", {"svg", "script", "href"}},
      {"<svg><style><img src=x onerror=alert(1)></style></svg>", {"onerror", "svg"}},
      {"<math><mtext><table><mglyph><style><img src=x onerror=alert(1)></style></mglyph></table></mtext></math>",
       {"onerror", "math", "mglyph"}},
      {"<math><style><img src=x onerror=alert(1)></style></math><svg><foreignObject><p onclick=x>a</p></foreignObject></svg>",
       {"onerror", "onclick"}},
      {"<style>@import url(http://x.example/a.css);</style><style>@import 'http://x.example/b.css';</style>",
       {"@import", "x.example"}},
      {"<style>body{background:url(http://127.0.0.1:9/a.png)}</style>", {"url(", "127.0.0.1"}},
      {"<div style=\"background:u\\72l(http://localhost/a.png)\">x</div>", {"localhost"}},
      {"<div style=\"background:url('/proc/self/environ')\">x</div><p style=\"background:url(//h.example/a)\">y</p>",
       {"environ", "h.example"}},
      {"<img src=\"../../../../../etc/passwd\"><img src=\"/proc/self/environ\"><img src=\"//h.example/x.png\">",
       {"passwd", "environ", "h.example", "src"}},
      {"<img src=\"http://127.0.0.1:9/x.png\"><a href=\"http://[::1]/\">a</a><q cite=\"https://2130706433/\">q</q>",
       {"127.0.0.1", "::1", "2130706433"}},
      {"<div style=\"width: expression(alert(1)); -moz-binding: url(x.xml#y)\">x</div>", {"expression", "binding"}},
      {"<p style=\"background:image-set('http://x.example/a.png' 1x)\">x</p>", {"x.example"}},
      {"<div style=\"background:&#117;rl(http://10.0.0.1/a.png)\">x</div>", {"10.0.0.1"}},
      {"<style>a{color:red}</style ><style>b{} </sty<x>le><img src=x onerror=alert(1)></style>", {"<img", "</sty<"}},
      {"<!-- <script>alert(1)</script> --><![CDATA[<script>alert(2)</script>]]>", {"<script", "<!--"}},
      {"<base href=\"http://x.example/\"><meta http-equiv=\"refresh\" content=\"0;url=http://x.example/\">",
       {"base", "refresh", "x.example"}},
      {"<form action=\"http://x.example/\"><input name=a><button formaction=\"javascript:alert(1)\">go</button></form>",
       {"form", "input", "button", "x.example"}},
      {"<iframe srcdoc=\"<script>alert(1)</script>\" src=\"http://x.example/\"></iframe>", {"srcdoc", "iframe", "x.example"}},
      {"<object data=\"http://x.example/\"></object><embed src=\"http://x.example/\"><link rel=stylesheet href=\"http://x.example/\">",
       {"x.example"}},
      {"<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></noscript>", {"<img", "<noscript"}},
      {"<table background=\"http://x.example/\"><tr><td background=\"http://x.example/\">x</td></tr></table>",
       {"background", "x.example"}},
      {"<img srcset=\"http://x.example/a.png 1x\"><video poster=\"http://x.example/\"></video>", {"srcset", "x.example"}},
      {"<template><script>alert(1)</script></template><textarea><script>alert(1)</script></textarea>",
       {"<script"}},
      {"<xmp><img src=x onerror=alert(1)></xmp><title><img src=x onerror=alert(1)></title>", {"<img"}},
      {"<a href=x title=\"\" onclick=alert(1) id=y>a</a><p data-x=1 dir=rtl>p</p>", {"onclick", "id=", "data-x", "dir"}},
  };
  return cases;
}

// Each case is judged three ways: the audit applies its general rules to the output, the listed
// pieces must be gone, and a second pass must change nothing. The pieces alone would miss markup
// nobody thought to list.
TEST(SanitizeTest, HostileBodiesKeepOnlyAllowedMarkup) {
  for (const auto& c : hostile_bodies()) {
    SCOPED_TRACE(c.html);
    const std::string out = sanitize_email_html(c.html);
    EXPECT_EQ(audit_sanitized(out), std::vector<std::string>{}) << out;
    // The search starts at the body because the head is the sanitiser's own text and could hold
    // the same words as a piece. Without a "<body>" in the output, find gives npos and substr
    // throws, so the case fails instead of passing on an empty string.
    const std::string body = lower(out.substr(out.find("<body>")));
    for (const auto& piece : c.absent) EXPECT_EQ(body.find(piece), std::string::npos) << piece << " in " << out;
    // Output that parsed differently the second time would come back changed, which would mean
    // that the tree that was filtered is not the tree a later reader builds from the text.
    EXPECT_EQ(sanitize_email_html(out), out);
  }
}

// Pins the exact output. A refused href is dropped but the link and its text stay, and rel is
// written even over an existing "opener". A refused declaration goes without its semicolon, hence
// "color: red;; font-weight: bold". HTML parsers drop one newline right after a pre tag, so the
// output must again hold two or each pass would lose one. The "<" in a style string becomes the
// CSS escape "\3c ", which keeps its meaning without looking like a tag.
TEST(SanitizeTest, DocumentFormAndPolicy) {
  const struct {
    std::string in;
    std::string body;
  } cases[] = {
      {"<html><head><title>t</title></head><body><p>Hi</p></body></html>", "t<p>Hi</p>"},
      {"<script>var a = 1;</script><p>x</p>", "<p>x</p>"},
      {"<style>p { color: red; }</style>", "<style>p { color: red; }</style>"},
      {"<img src=\"https://example.org/a.png\" alt=\"A\">", "<img src=\"https://example.org/a.png\" alt=\"A\">"},
      {"<a href=\"foo:bar\">x</a>", "<a rel=\"noopener noreferrer\">x</a>"},
      {"<a href=\"/relative?q=1&amp;r=2\">x</a>", "<a rel=\"noopener noreferrer\">x</a>"},
      {"<a href=\"https://example.org/?q=1&amp;r=2\">x</a>",
       "<a href=\"https://example.org/?q=1&amp;r=2\" rel=\"noopener noreferrer\">x</a>"},
      {"<p style=\"background: url(https://example.org/a.png); scroll-behavior: smooth\">s</p>",
       "<p style=\"background: url(https://example.org/a.png); scroll-behavior: smooth\">s</p>"},
      {"<a href=\"mailto:a@example.org\" rel=\"opener\">m</a>",
       "<a href=\"mailto:a@example.org\" rel=\"noopener noreferrer\">m</a>"},
      {"<table bgcolor=\"#fff\" cellpadding=\"2\" width=\"100%\"><tr><td>x</td></tr></table>",
       "<table bgcolor=\"#fff\" cellpadding=\"2\" width=\"100%\"><tbody><tr><td>x</td></tr></tbody></table>"},
      {"<div align=\"center\" class=\"c\" lang=\"en\">x</div>", "<div class=\"c\" lang=\"en\">x</div>"},
      {"<p>&lt;b&gt; &amp; \"q\"</p>", "<p>&lt;b&gt; &amp; \"q\"</p>"},
      {"<span title='a\"b&lt;c'>s</span>", "<span title=\"a&quot;b&lt;c\">s</span>"},
      {"<font color=red><center>c</center></font>", "<center>c</center>"},
      {"<p style=\"color: red; background: url(x.png); font-weight: bold\">s</p>",
       "<p style=\"color: red;; font-weight: bold\">s</p>"},
      {"<pre>\n\nx</pre>", "<pre>\n\nx</pre>"},
      {"<style>a > b::before { content: \"<\" }</style>", "<style>a > b::before { content: \"\\3c \" }</style>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const std::string out = sanitize_email_html(c.in);
    // The whole document is compared, so this also checks the doctype, charset and policy for each
    // case.
    EXPECT_EQ(out, doc(c.body));
    EXPECT_EQ(sanitize_email_html(out), out);
  }
}

TEST(SanitizeTest, RemovedElementsKeepTheirContentButFixedPointHolds) {
  // A row lifted out of a removed table section must not reparse differently.
  for (const std::string in : {"<table><tfoot><tr><td>a</td></tr></tfoot></table>",
                               "<p><form><div>x</div></form></p>", "<table><template><tr><td>x</td></tr></template></table>",
                               "<b><p></b>text</p>", "<select><option>o<p>p</select>"}) {
    SCOPED_TRACE(in);
    // The exact result is left open here; only its stability and the audit are required. A tr
    // placed directly in a table, for instance, gains a tbody when parsed, so output written
    // without one would change on the next pass.
    const std::string out = sanitize_email_html(in);
    EXPECT_EQ(sanitize_email_html(out), out);
    EXPECT_EQ(audit_sanitized(out), std::vector<std::string>{});
  }
}

// Leading spaces and control characters are skipped, tabs and newlines are dropped wherever they
// stand, and letters are lowered, so "java\tscr\nipt:x" gives "javascript". There is no scheme
// when the text before the colon is empty, starts with a digit as in "1http:x", or holds a
// character such as "/" or a space.
TEST(SanitizeTest, UrlSchemesAreReadAsUrlParsersReadThem) {
  const struct {
    std::string url;
    std::optional<std::string> scheme;
  } cases[] = {
      {"https://example.org", "https"},  {" \x01\x1fJavaScript:x", "javascript"}, {"java\tscr\nipt:x", "javascript"},
      {"//example.org/a", std::nullopt}, {"/a:b", std::nullopt},                 {"a b:c", std::nullopt},
      {"no-colon", std::nullopt},        {"x+y.z-1:q", "x+y.z-1"},               {":x", std::nullopt},
      {"1http:x", std::nullopt},         {"mailto:a@b", "mailto"},
  };
  for (const auto& c : cases) EXPECT_EQ(urls::url_scheme(c.url), c.scheme) << c.url;
  // A well-formed scheme is not enough to be allowed: file and cid both parse as schemes and are
  // still refused.
  EXPECT_TRUE(urls::url_allowed("openpgp4fpr:ABC"));
  EXPECT_FALSE(urls::url_allowed("file:///etc/passwd"));
  EXPECT_FALSE(urls::url_allowed("cid:part1"));
}

// The view is a local file: only absolute URLs stay, and web URLs only when
// their host is not the user's machine or network, in whatever form a
// browser would read it.
TEST(SanitizeTest, UrlsMustBeAbsoluteAndWebHostsPublic) {
  for (const std::string url :
       {"relative/path", "../../../../../etc/passwd", "/proc/self/environ", "//h.example/x.png", "\\\\h\\x",
        "file:///etc/passwd", "http://127.0.0.1:9/x.png", "http://localhost/", "HTTP://LocalHost./",
        "http://a.localhost/", "http://2130706433/", "http://0x7f.1/", "http://0177.0.0.1/", "http://127.1/",
        "http://0/", "http://0.0.0.0/", "http://10.1.2.3/", "http://172.16.0.1/", "http://172.31.255.255/",
        "http://192.168.1.1/", "http://169.254.169.254/latest", "http://[::1]/", "http://[::]/",
        "http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/", "http://[fe80::1]/", "http://[fc00::]/",
        "http://[fd12::1]:8080/", "http://user:pw@127.0.0.1/", "http://example.org@127.0.0.1/",
        "http:/127.0.0.1/", "http:\\\\127.0.0.1\\x", "http://%31%32%37.0.0.1/", "http://127.0.0.1./",
        "https://\xef\xbc\x91\xef\xbc\x92\xef\xbc\x97.0.0.1/", "http://0x7g.1/", "http://[::1/",
        "http://"})
    EXPECT_FALSE(urls::url_allowed(url)) << url;
  for (const std::string url :
       {"https://example.org/a.png", "http://93.184.216.34/", "http://172.32.0.1/", "http://[2001:db8::1]/",
        "http://127.0.0.1.example.org/", "https://example.org:8443/x?y#z", "HTTPS://Example.ORG", "http:example.org",
        "mailto:a@example.org", "tel:+123"})
    EXPECT_TRUE(urls::url_allowed(url)) << url;
}

TEST(SanitizeTest, CssKeepsPublicWebUrlsOnly) {
  // The escape \72 is "r", so "u\72l(" is a real url function, kept because its target is public.
  // "Url Sans" is a string, not a function, and "scroll-behavior" must not be taken for
  // "behavior".
  for (const std::string css :
       {"background:url(https://example.org/a.png)", "background: URL( 'https://example.org/a.png' )",
        "b:u\\72l(\"https://example.org/a.png\")", "b:url(https://example.org/a.png) url(http://example.net/b)",
        "scroll-behavior: smooth", "font-family: 'Url Sans'"})
    EXPECT_FALSE(sanitizer::css_forbidden(css)) << css;
  for (const std::string css :
       {"background:url(x.png)", "b:url(//example.org/a.png)", "b:url(http://127.0.0.1:9/a.png)",
        "b:url(\"https://example.org\\\"@127.0.0.1/\")", "b:url(https://example.org/a.png) url(file:///etc/passwd)",
        "b:url(data:image/png;base64,AA)", "b:ur/**/l(https://example.org/a.png)", "b:url(https://example.org/a b)",
        "b:image-set(url(https://example.org/a.png) 1x)", "behavior:url(https://example.org/x.htc)",
        "*behavior:x", "beh\\61vior:x", "@import url(https://example.org/a.css)"})
    EXPECT_TRUE(sanitizer::css_forbidden(css)) << css;
}

TEST(SanitizeTest, CssEscapesAndCommentsAreUndoneBeforeTheCheck) {
  for (const std::string css : {"background:url(x)", "background: U\\52 L(x)", "b:\\75\\72\\6c(x)", "@IMPORT 'x'",
                                "@\\69mport 'x'", "x:ex/**/pression(alert(1))", "-moz-\\62inding:x",
                                "behavior:url(x.htc)", "b:-webkit-image-set('x' 1x)"})
    EXPECT_TRUE(sanitizer::css_forbidden(css)) << css;
  for (const std::string css : {"color: red", "font-family: 'Url Sans'", "margin: 0 auto"})
    EXPECT_FALSE(sanitizer::css_forbidden(css)) << css;
  // Filtering removes the refused declaration but keeps its rule, leaving "b{}". The @import goes
  // up to its semicolon, which stays behind, and the rule after it is untouched.
  EXPECT_EQ(sanitizer::filter_css("a{color:red}b{background:url(x)}@import 'y';c{}"), "a{color:red}b{};c{}");
}

// The tokens of a few inputs, written "kind:value" with Whitespace as " ".
std::string css_tokens(std::string_view css) {
  // Indexed by the numeric value of CssTokenKind, so the order must match the enum. A kind added
  // or moved there needs the same change here, or tokens get the wrong name or the lookup runs
  // past the array.
  constexpr const char* kNames[] = {" ",   "ident", "fn",  "at",  "hash", "str", "badstr", "url",
                                    "badurl", "num", "pct", "dim", "cdo", "cdc", "delim"};
  sanitizer::CssTokenizer tokenizer(css);
  sanitizer::CssToken t;
  std::string out;
  while (tokenizer.next(t)) {
    out += kNames[static_cast<int>(t.kind)];
    // Whitespace is written as its bare name, so expected strings do not depend on how many blanks
    // a run held or which ones.
    if (t.kind != sanitizer::CssTokenKind::Whitespace) out += ":" + t.value + "|";
  }
  return out;
}

// An unquoted url( ) is one token with its closing parenthesis included, while a quoted one is a
// function, a string and a separate ")". A space or quote inside the unquoted form spoils it, and
// the bad token runs to the next unescaped ")". A bare newline ends a string as bad, a backslash
// before the newline joins the lines, and end of input closes a string normally. A lone backslash
// at the end becomes U+FFFD.
TEST(SanitizeTest, CssTokensAreReadAsStyleEnginesReadThem) {
  const struct {
    std::string css;
    std::string tokens;
  } cases[] = {
      {R"(\75 rl(x))", "url:x|"},
      {"\\55\\52\\4c\r\n(x)", "url:x|"},
      {R"(url( 'a' ))", "fn:url| str:a| delim:)|"},
      {R"(url(a b) url(a"b\)) x)", "badurl:| badurl:| ident:x|"},
      {R"(url(a\)b/*c*/))", "url:a)b/*c*/|"},
      {"\"a\\\"b/*\" 'c\nd", "str:a\"b/*| badstr:c| ident:d|"},
      {"\"a\\\nb\" \"open", "str:ab| str:open|"},
      {"ex/**/pression(1e3px 50% -x --y -->", "ident:ex|fn:pression|dim:1e3px| pct:50%| ident:-x| ident:--y| cdc:-->|"},
      {R"(@\69mport #a\62 c <!-- \)", "at:import| hash:abc| cdo:<!--| ident:\xef\xbf\xbd|"},
      {"a/* open", "ident:a|"},
  };
  for (const auto& c : cases) EXPECT_EQ(css_tokens(c.css), c.tokens) << c.css;
}

// CSS that reads one way to a filter unaware of strings, comments or
// escapes and another way to the style engine. Each declaration is tried in
// a style element and a style attribute; the private address it fetches
// must be gone from the document.
TEST(SanitizeTest, CssHidesNoUrlFromTheFilter) {
  const struct {
    std::string css;
    bool sheet_only;  // an at-rule, meaningful in a style element only
  } cases[] = {
      {R"(content:"/*" url(http://192.168.1.1/x) "*/")", false},
      {R"(content:"/*" image-set("http://192.168.1.1/x" 1x) "*/")", false},
      {R"(content:'/*' -webkit-image-set(url(http://192.168.1.1/x) 1x) '*/')", false},
      {R"(content:"\"/*" url(http://192.168.1.1/x) "*/")", false},
      {R"(content:'it\'s /*' url(http://192.168.1.1/x) '*/')", false},
      {"content:\"/*\f;background:url(http://192.168.1.1/x);x:\"*/\"", false},
      {"content:'/*\f;background:url(\"http://192.168.1.1/x\");x:'*/'", false},
      {R"(background:var(--a,"/*") cross-fade(url(http://192.168.1.1/a), url(http://192.168.1.1/b)) var(--b,"*/"))",
       false},
      {R"(content:"/*" \75 rl(http://192.168.1.1/x) "*/")", false},
      {R"(content:"/*" \55\52\4c ( "http://192.168.1.1/x" ) "*/")", false},
      {R"(content:"/*" src("http://192.168.1.1/x") "*/")", false},
      {R"(@import url(http://192.168.1.1/x.css);)", true},
      {R"(@\69mport "http://192.168.1.1/x.css";)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.css);
    EXPECT_TRUE(sanitizer::css_forbidden(c.css));
    // An at-rule stands at the top level of the sheet, where the style engine honours it; a plain
    // declaration needs a rule around it.
    std::string body = c.sheet_only ? "<style>" + c.css + "</style>" : "<style>p::before{" + c.css + "}</style>";
    if (!c.sheet_only) {
      body += "<p style='";
      // The attribute is delimited by single quotes, so a raw one from the CSS would end it early
      // and the rest of the case would never be tested as CSS. The HTML parser turns the reference
      // back into a quote.
      for (const char ch : c.css) body += ch == '\'' ? std::string("&#39;") : std::string(1, ch);
      body += "'>x</p>";
    }
    const std::string out = sanitize_email_html(body);
    EXPECT_EQ(out.find("192.168.1.1"), std::string::npos) << out;
    EXPECT_EQ(audit_sanitized(out), std::vector<std::string>{});
    EXPECT_EQ(sanitize_email_html(out), out);
  }
  // What the engine reads as no URL stays.
  EXPECT_EQ(sanitizer::filter_css(R"(p::before{content:"url(x) /*"}q{content:'*/'})"),
            R"(p::before{content:"url(x) /*"}q{content:'*/'})");
  // The declaration is dropped whole, strings included, and its semicolon stays in front of the
  // next one.
  EXPECT_EQ(sanitizer::filter_css(R"(p{content:"/*" url(http://192.168.1.1/x) "*/";color:red})"), "p{;color:red}");
}

// A count of zero or less gives an empty string.
std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(SanitizeBoundsTest, PathologicalBodiesFinish) {
  // A hundred thousand different names on one tag: a parser that checks every new name against all
  // earlier ones does quadratic work.
  std::string attributes = "<p";
  for (int i = 0; i < 100'000; ++i) attributes += " a" + std::to_string(i);
  attributes += ">x";
  // Parsers reopen unclosed formatting elements in each later block that holds text. The ids
  // differ, so the HTML rule that keeps only three identical entries does not help: 1,000 open b
  // elements over 2,000 divs would make 2,000,000 elements if nothing bounded them.
  std::string formatting = "<div>";
  for (int i = 0; i < 1000; ++i) formatting += "<b id=" + std::to_string(i) + ">";
  formatting += "</div>" + repeated("<div>x</div>", 2000);
  // "<!-->" and "<!--->" are complete comments, and "--!>" closes one too, so the tags after them
  // are real and must count towards the bounds. A title inside svg holds ordinary markup rather
  // than plain text, so the divs there count as well. No time limit is asserted; a blow-up shows
  // as a run that does not end.
  const std::string inputs[] = {
      repeated("<div>", 100'000), repeated("<div><table><td></div>", 30'000), attributes, formatting,
      repeated("<span>", 2000) + "x", "<!-->" + repeated("<div>", 100'000), "<!--->" + repeated("<div>", 100'000),
      "<!-- a --!>" + repeated("<div>", 100'000), "<!--><p" + attributes.substr(2),
      "<svg><title>" + repeated("<div>", 100'000),
  };
  for (const auto& in : inputs) {
    const std::string out = sanitize_email_html(in);
    EXPECT_EQ(sanitize_email_html(out), out);
    EXPECT_EQ(audit_sanitized(out), std::vector<std::string>{});
  }
  // A body cut at the bounds says so at its end.
  const std::string cut = sanitize_email_html("<p>kept</p>" + repeated("<div>", 100'000) + "lost");
  EXPECT_NE(cut.find("kept"), std::string::npos);
  EXPECT_EQ(cut.find("lost"), std::string::npos);
  EXPECT_TRUE(cut.ends_with("<p>" + std::string(html::kShortenedNotice) + "</p></body></html>"));
  // Depth beyond the output's bound is flattened, the text kept.
  const std::string deep = sanitize_email_html(repeated("<span>", 300) + "deep");
  EXPECT_NE(deep.find("deep"), std::string::npos);
  // The run searched for is one span longer than the allowed depth. This tests something only
  // while kMaxOutputDepth is below the 300 spans of the input; raise the input along with the
  // bound.
  EXPECT_EQ(deep.find(repeated("<span>", sanitizer::kMaxOutputDepth + 1)), std::string::npos);
}

// A body cut at the bounds, or one whose clean form outgrows them, is written
// within the bounds the next pass applies, so sanitising the result changes
// nothing: end tags the parser implies, escapes and the document's own tags
// all count.
TEST(SanitizeBoundsTest, CutDocumentsAreFixedPoints) {
  // Taken from the default limits, so the inputs below keep straddling the byte bound when it
  // changes.
  const std::size_t max_bytes = html::Limits{}.max_bytes;
  // Each input reaches the bound differently. "<p>x" doubles from 4 to 8 bytes once its end tag is
  // written. The links grow by quotes and a rel attribute. The third is 3 bytes over before
  // parsing. The last fits as given, but each "<" must be counted as the 4 bytes of "&lt;", and
  // the document's own tags push the total over.
  const std::string inputs[] = {
      repeated("<p>x", 100'001),
      repeated("<a class=c lang=l title=t href=https://a.example/ hreflang=h>x</a>", 40'000),
      "<p>" + std::string(max_bytes, 'x'),
      repeated("x&lt;", max_bytes / 5),
  };
  for (const auto& in : inputs) {
    const std::string out = sanitize_email_html(in);
    SCOPED_TRACE(in.substr(0, 60));
    EXPECT_TRUE(html::fit(out).within);
    // Compared inside EXPECT_TRUE so that a failure reports a size instead of printing two very
    // large strings.
    EXPECT_TRUE(sanitize_email_html(out) == out) << "output " << out.size() << " bytes";
    EXPECT_TRUE(out.ends_with("<p>" + std::string(html::kShortenedNotice) + "</p></body></html>"));
    EXPECT_EQ(audit_sanitized(out), std::vector<std::string>{});
  }
}

// A large ordinary newsletter is kept whole: its last row and closing
// paragraph are there, and nothing says it was shortened.
TEST(SanitizeBoundsTest, LargeNewsletterIsKeptWhole) {
  std::string html = "<table width=\"600\">";
  // Each row adds five elements, 30,000 in all, but they are closed as they go, so size and count
  // are large while nesting stays shallow.
  for (int i = 0; i < 6'000; ++i) {
    html += "<tr><td style=\"padding:4px\"><a href=\"https://n.example/" + std::to_string(i) + "\">Item " +
            std::to_string(i) + "</a></td><td><span>note</span></td></tr>";
  }
  html += "</table><p>Unsubscribe at any time.</p>";
  // Guards the test itself: if the rows were shortened, the body might no longer be large enough
  // to show that nothing is cut.
  ASSERT_GT(html.size(), 239'000u);
  const std::string out = sanitize_email_html(html);
  EXPECT_NE(out.find("Item 5999</a>"), std::string::npos);
  EXPECT_NE(out.find("<p>Unsubscribe at any time.</p>"), std::string::npos);
  EXPECT_EQ(out.find(html::kShortenedNotice), std::string::npos);
}

}  // namespace
}  // namespace vandorelle::app_logic::testing
