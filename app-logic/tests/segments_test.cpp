/*
 * Checks how mail bodies, as HTML or plain text, become lists of segments: runs of text that may
 * carry a link target. Small builders make the expected lists, and the tests compare whole lists,
 * so text, target, order and the splits between segments all count. The list helpers push_segment,
 * normalize and truncate_segments are checked on their own; strip_tags is checked by joining its
 * pieces into one string. Further tests feed markup that is very deep, very long or not valid
 * UTF-8, where the result has to stay bounded and valid while keeping its text and links.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app-logic/body/html_strip.hpp"
#include "app-logic/body/link_finder.hpp"
#include "app-logic/body/segment_writer.hpp"
#include "app-logic/body/segments.hpp"
#include "app-logic/body/utf8.hpp"
#include "html/bounds.hpp"

namespace vandorelle::app_logic::body {

// Readable failures: gtest finds this by argument-dependent lookup.
void PrintTo(const Segment& s, std::ostream* os) {
  *os << "{\"" << s.text << "\"" << (s.link ? ", " + *s.link : std::string()) << "}";
}

namespace {

// The target is std::nullopt, not an empty string: normalize tells a segment without a link from
// one whose text is empty, so expected lists must too.
Segment text(std::string t) { return {std::move(t), std::nullopt}; }
Segment link(std::string t, std::string target) { return {std::move(t), std::move(target)}; }
// A bare address found in plain text is its own target, so text and link are the same string, with
// upper or lower case as typed.
Segment url(const std::string& u) { return {u, u}; }

// Reserves the full size first, since the inputs grow large: 300,000 copies of the 11-byte
// "<p>word</p>" make 3.3 MB.
std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(PushSegment, MergesOnlyLinkLessNeighboursAndIgnoresEmptyText) {
  std::vector<Segment> list;
  // Empty text is dropped even when it comes with a target, so neither call adds a segment.
  push_segment(list, "", std::nullopt);
  push_segment(list, "", "https://a.org");
  EXPECT_TRUE(list.empty());
  // These two calls join without any separator added: "one " and "two" become "one two", the space
  // coming from the first piece.
  push_segment(list, "one ", std::nullopt);
  push_segment(list, "two", std::nullopt);
  push_segment(list, "link", "https://a.org");
  push_segment(list, "link", "https://a.org");  // links never merge
  // The neighbour before this text is a link, so a new segment starts instead of text being added
  // to the linked one.
  push_segment(list, "three", std::nullopt);
  EXPECT_EQ(list, (std::vector<Segment>{text("one two"), link("link", "https://a.org"),
                                        link("link", "https://a.org"), text("three")}));
}

// Unlike push_segment, normalize keeps a segment with empty text if it has a target. A single
// space also counts as text, so of four segments the second and third remain, in their order.
TEST(Normalize, DropsOnlyEmptyLinkLessSegments) {
  std::vector<Segment> list{text(""), link("", "https://a.org"), text(" "), text("")};
  normalize(list);
  EXPECT_EQ(list, (std::vector<Segment>{link("", "https://a.org"), text(" ")}));
}

TEST(HtmlToSegments, RendersBlocksListsQuotesAndTablesAsLines) {
  struct Case {
    std::string html;
    std::string expected;
  };
  // Runs of ordinary white space shrink to one space while a no-break space stays. Breaks pile up
  // to one blank line at most: four br between two paragraphs still give "one\n\ntwo". In a pre
  // block the line breaks stay but "a  b" becomes "a b". Box-drawing characters vanish, so the
  // drawn table leaves its cells "a b", the empty line of its middle border, and " c d". A
  // paragraph inside a list item brings a blank line before that item, hence "1. a\n\n2. b".
  const Case cases[] = {
      {"<p>one</p><p>two</p>", "one\n\ntwo"},
      {"<p>one</p><br><br><br><br><p>two</p>", "one\n\ntwo"},
      {"<div>a</div><div>b</div>", "a\nb"},
      {"<p>a <b>bold</b>\n   and <i>it</i>\u00a0c</p>", "a bold and it\u00a0c"},
      {"line<br>next<br><br>after", "line\nnext\n\nafter"},
      {"<ul><li>one</li><li>two</li></ul><ol><li>a</li><li><p>b</p></li></ol>", "* one\n* two\n\n1. a\n\n2. b"},
      {"<ul><li>x<ul><li>y</li></ul></li></ul>", "* x\n * y"},
      {"<p>said:</p><blockquote>quoted<br>more</blockquote>", "said:\n\n> quoted\n> more"},
      {"<table><tr><td>a</td><td>b</td></tr><tr><th>c</th><td> d </td></tr></table>", "a b\nc d"},
      {"<pre>\u250c\u2500\u2500\u252c\u2500\u2500\u2510\n\u2502a \u2502b \u2502\n"
       "\u251c\u2500\u2500\u253c\u2500\u2500\u2524\n\u2502c \u2502d \u2502\n\u2514\u2500\u2500\u2534\u2500\u2500\u2518</pre>",
       "a b\n\n c d"},
      {"<pre>a  b\n\tc</pre>", "a b\n c"},
      {"<html><head><title>T</title><style>p{color:red}</style></head><body>Hi<script>x()</script>"
       "<svg><text>drawn</text></svg><template>t</template></body></html>",
       "Hi"},
      {"caf&eacute; &amp; cr&egrave;me &lt;3", "caf\u00e9 & cr\u00e8me <3"},
      {"<h1>Title</h1>text<hr>end", "Title\n\ntext\n\nend"},
      {"<a>no target</a> here", "no target here"},
  };
  for (const auto& c : cases) {
    // Each body holds no link target, so everything has to arrive merged in exactly one segment;
    // an extra split fails the comparison even if the joined text is right.
    EXPECT_EQ(html_to_segments(c.html), (std::vector<Segment>{text(c.expected)})) << c.html;
  }
}

// With nothing readable left the list is empty rather than holding one empty segment. That covers
// a table cell made only of line-drawing characters and a page whose only words are in its title.
TEST(HtmlToSegments, WhiteSpaceOnlyBodiesGiveNothing) {
  for (const char* html : {"", "   ", "<p> </p><br><div>\n\t</div>", "<table><tr><td>\u2500\u2500</td></tr></table>",
                           "<html><head><title>only a title</title></head></html>"}) {
    EXPECT_TRUE(html_to_segments(html).empty()) << html;
  }
}

TEST(HtmlToSegments, LinksStaySeparateSegments) {
  // Markup inside the link does not split it: "the " and the bold "notes" form one segment. The
  // entity in the target is decoded too, so "a=1&amp;b=2" becomes "a=1&b=2".
  EXPECT_EQ(html_to_segments("<p>Read <a href=\"https://x.org/n?a=1&amp;b=2\">the <b>notes</b></a> today.</p>"),
            (std::vector<Segment>{text("Read "), link("the notes", "https://x.org/n?a=1&b=2"), text(" today.")}));
  // Adjacent links, a linked image by its alt text, and the innermost target.
  EXPECT_EQ(html_to_segments("<a href=\"https://a.org\">A</a><a href=\"https://b.org\"><img alt=\"Logo\" src=\"x\"></a>"
                             "<a href=\"https://c.org\"><p>  </p></a>"),
            (std::vector<Segment>{link("A", "https://a.org"), link("Logo", "https://b.org")}));
  // A link text is never collapsed or trimmed, even first or last.
  EXPECT_EQ(html_to_segments("<pre><a href=\"https://a.org\">  a  b  </a></pre>"),
            (std::vector<Segment>{link("  a  b  ", "https://a.org")}));
  // A link on a later line: the text before it keeps its line break.
  EXPECT_EQ(html_to_segments("<p>intro</p><p><a href=\"mailto:a@b.org\">write</a></p>"),
            (std::vector<Segment>{text("intro\n\n"), link("write", "mailto:a@b.org")}));
}

TEST(HtmlToSegments, OutputIsValidUtf8ForMalformedInput) {
  // The bytes ff and fe cannot occur in UTF-8, c3 opens a two-byte character that never continues,
  // and the target ends after two bytes of a three-byte character. Text and target are therefore
  // both tested.
  const std::string html = "<p>bad \xff\xfe bytes \xc3</p><a href=\"https://a.org/\xe2\x82\">x</a>";
  for (const auto& s : html_to_segments(html)) {
    // make_valid returns valid input unchanged, so equality with its own result shows that the
    // segment was already valid.
    EXPECT_EQ(utf8::make_valid(s.text), s.text);
    // An absent target is read as an empty string, which lets the same check run for segments
    // without a link.
    EXPECT_EQ(utf8::make_valid(s.link.value_or("")), s.link.value_or(""));
  }
}

// Markup that makes an HTML parser slow or deep falls back to its text.
TEST(HtmlToSegments, HostileMarkupDegradesToItsText) {
  struct Case {
    std::string name;
    std::string html;
    std::string expected;
  };
  // Each case multiplies one cost: nesting depth of blocks, of inline elements and of foreign
  // content, the number of attributes on one tag, tags that only look real inside a comment, and
  // sheer length. The expected text is just the beginning of the result, because the last case
  // repeats its word 300,000 times.
  const Case cases[] = {
      {"deep divs", repeat("<div>", 100'000) + "deep", "deep"},
      {"deep inline", repeat("<b><i>", 60'000) + "x", "x"},
      {"deep foreign", "<svg>" + repeat("<g>", 100'000) + "</svg>end", "end"},
      {"attributes", "<p " + repeat("a ", 100'000) + ">many</p>", "many"},
      {"tags in a comment", "<!--" + repeat("<div>", 10'000) + "-->ok", "ok"},
      {"huge", repeat("<p>word</p>", 300'000), "word\n\nword"},
  };
  for (const auto& c : cases) {
    const auto segments = html_to_segments(c.html);
    // The assertion ends the test when the count is wrong, so segments[0] below is not read from
    // an empty list.
    ASSERT_EQ(segments.size(), 1u) << c.name;
    // Comparing a prefix as long as the expected text leaves the rest of a long body open: for
    // "huge" only the first two words and the blank line between them are checked.
    EXPECT_EQ(segments[0].text.substr(0, c.expected.size()), c.expected) << c.name;
    EXPECT_FALSE(segments[0].link) << c.name;
  }
}

// The shapes that once held a worker for half a minute are read as the
// tokenizer reads them, and fall back to their text.
TEST(HtmlToSegments, CommentAndForeignContentShapesDegradeToText) {
  const std::string divs = repeat("<div>", 100'000);
  // In HTML "<!-->" and "<!--->" are complete, empty comments, and "--!>" closes a comment as
  // well. What follows them is real markup, so the 100,000 div elements or attributes count;
  // reading them as comment content would hide the depth. The last shape puts the same depth
  // inside a title within svg.
  for (const std::string& html : {"<!-->" + divs + "x", "<!--->" + divs + "x", "<!-- a --!>" + divs + "x",
                                  "<!--><p" + repeat(" a", 100'000) + ">x", "<svg><title>" + divs + "x"}) {
    // Only the first 20 characters of the input are printed on failure, as the whole string is
    // about half a megabyte for the div shapes.
    EXPECT_EQ(html_to_segments(html), (std::vector<Segment>{text("x")})) << html.substr(0, 20);
  }
}

// Beyond the bounds the text still carries its links, and a body too long
// to show ends with a line saying it was cut.
TEST(HtmlToSegments, FallbackKeepsLinksAndCapsItsText) {
  // The nesting of 20,000 elements is too deep for normal rendering, yet the link is still its own
  // segment, with its bold part joined in and the entity in its target decoded.
  const auto deep = html_to_segments(repeat("<div>", 20'000) + "see <a href=\"https://a.org/?x=1&amp;y=2\">the <b>page</b></a> now");
  EXPECT_EQ(deep, (std::vector<Segment>{text("see "), link("the page", "https://a.org/?x=1&y=2"), text(" now")}));

  // Each paragraph adds 17 characters of text, "words and words " and "b", so 100,000 of them hold
  // 1.7 million and the result has to be cut.
  const auto huge = html_to_segments(repeat("<div>", 20'000) + repeat("<p>words and words <a href=\"https://b.org\">b</a></p>", 100'000));
  // Two segments at least are needed before huge[1] and huge.back() are read.
  ASSERT_GE(huge.size(), 2u);
  EXPECT_EQ(huge[1], link("b", "https://b.org"));
  EXPECT_FALSE(huge.back().link);
  // The cut is marked in the last segment: an ellipsis directly after the text, a blank line, then
  // the notice. That segment has no link, so the notice cannot be clicked as part of one.
  EXPECT_TRUE(huge.back().text.ends_with(std::string("\u2026\n\n") + std::string(html::kShortenedNotice)));
  std::size_t chars = 0;
  // Counts characters, not bytes, over all segments, the links and the closing notice included.
  for (const auto& s : huge) chars += utf8::count(s.text);
  EXPECT_LT(chars, 210'000u);
}

// Legacy markup whose formatting elements the parser re-opens in each item
// or row is rendered, not degraded: list markers and links stay.
TEST(HtmlToSegments, LegacyMarkupRendersNormally) {
  // The b element is left open in each item, so the parser opens it again in the next one and
  // nesting grows item by item. Each of the 1,500 items gives a text and a link, 3,000 segments in
  // all; from the second item on, the text starts with the line break that ends the item before.
  const auto list = html_to_segments("<ul>" + repeat("<li><b>item <a href=\"https://x.org/\">link</a></li>\n", 1'500) + "</ul>");
  ASSERT_EQ(list.size(), 3'000u);
  EXPECT_EQ(list[0], text("* item "));
  EXPECT_EQ(list[1], link("link", "https://x.org/"));
  EXPECT_EQ(list[2], text("\n* item "));
  const auto table = html_to_segments(
      "<table>" + repeat("<tr><td><font face=\"Arial\"><b>cell <a href=\"https://x.org/\">x</a></td></tr>\n", 2'100) + "</table>");
  // Every one of the 2,100 rows gives its cell text and its link, so the links sit at the odd
  // positions.
  ASSERT_EQ(table.size(), 4'200u);
  EXPECT_EQ(table[1], link("x", "https://x.org/"));
}

// A link whose long target spans many lines, rendered and, beyond the
// reader's bounds, stripped: its segments share one copy of the target, and
// what they would hold written out one by one (20 MB) is cut at the bound,
// between segments, with the line that says so.
TEST(HtmlToSegments, LinkOverManyLinesSharesItsTargetWithinTheBound) {
  // The target is 200,014 bytes long, and with 100 lines each carrying it, separate copies would
  // need about 20 MB.
  const std::string target = "https://x.org/" + std::string(200'000, 'a');
  const std::string link = "<p><a href=\"" + target + "\">" + repeat("word<br>", 100) + "</a></p>";
  const std::pair<const char*, std::string> bodies[] = {{"rendered", link}, {"stripped", repeat("<div>", 20'000) + link}};
  for (const auto& [name, html] : bodies) {
    const auto segments = html_to_segments(html);
    ASSERT_GE(segments.size(), 3u) << name;
    std::size_t held = 0;
    std::size_t links = 0;
    std::size_t copies = 0;  // link segments holding a target of their own
    for (const auto& s : segments) {
      // The target's length is added again for each link segment although the memory is shared:
      // the bound applies to what the segments would hold if written out separately.
      held += s.text.size() + (s.link ? s.link->size() : 0);
      if (!s.link) continue;
      ++links;
      // Compares addresses, not contents: a target with its own buffer adds one to the count. The
      // reference is the first segment, which has to be a link, as the visible text of both bodies
      // starts with one.
      copies += s.link->data() != segments[0].link->data();
      EXPECT_EQ(*s.link, target) << name;
      EXPECT_EQ(s.text, "word") << name;
    }
    EXPECT_EQ(copies, 0u) << name;
    // At least ten lines show that the cut did not throw away nearly everything, and fewer than
    // the 100 put in show that it took place.
    EXPECT_GE(links, 10u) << name;
    EXPECT_LT(links, 100u) << name;
    EXPECT_LE(held, kMaxHeldBytes) << name;
    EXPECT_TRUE(segments.back().text.ends_with(html::kShortenedNotice)) << name;
  }
}

// Joins the pieces of body::strip_tags into one string and drops their targets and the cut flag.
// The namespace prefix is needed: inside this function the plain name finds this helper first,
// which hides the one with three parameters.
std::string strip_tags(std::string_view html) {
  bool cut = false;
  std::string out;
  for (const auto& f : body::strip_tags(html, 1'000, cut)) out += f.text;
  return out;
}

TEST(StripTags, KeepsTextWithLineBreaksAndEntities) {
  // Line breaks are not tidied at this stage, so the leading "\n\n" of the paragraph and the three
  // breaks before the div remain. Known and numeric references are decoded, an unknown one stays
  // as typed, and number 0 becomes the replacement character U+FFFD. The script disappears whole,
  // including the "<" within it, and neighbouring cells are parted by a space.
  EXPECT_EQ(strip_tags("<p>a&amp;b&#39;&#x263A;&bogus; &#0;</p><div>c<br>d</div><script>x<y</script><td>e<td>f"),
            "\n\na&b'\u263a&bogus; \ufffd\n\n\nc\nd\ne f");
  // A "<" followed by a space opens no tag and stays in the text, while the invalid byte is
  // replaced.
  EXPECT_EQ(strip_tags("a < b \xff"), "a < b \ufffd");
}

TEST(PlainToSegments, LinksOnlyUrlsWithAScheme) {
  struct Case {
    std::string input;
    std::vector<Segment> expected;
  };
  const std::vector<Case> cases = {
      {"write to anna@example.org or see example.org", {text("write to anna@example.org or see example.org")}},
      {"https://example.org/a?b=c#d", {url("https://example.org/a?b=c#d")}},
      {"See https://example.org/a. Or ftp://f.org/x, (http://w.org/a_(b)) and <https://x.org>!",
       {text("See "), url("https://example.org/a"), text(". Or "), url("ftp://f.org/x"), text(", ("),
        url("http://w.org/a_(b)"), text(") and <"), url("https://x.org"), text(">!")}},
      {"mailto:anna@example.org MAILTO:b@c.org", {url("mailto:anna@example.org"), text(" "), url("MAILTO:b@c.org")}},
      {"javascript:alert(1) http:// time 10:30 a::b", {text("javascript:alert(1) http:// time 10:30 a::b")}},
      {"Gr\u00fc\u00dfe https://\u4f8b\u3048.jp/\u30d1\u30b9\u3002 end",
       {text("Gr\u00fc\u00dfe "), url("https://\u4f8b\u3048.jp/\u30d1\u30b9\u3002"), text(" end")}},
      {"1https://a.org/'quoted'", {text("1"), url("https://a.org/'quoted"), text("'")}},
      {"  keep\r\n\texactly  ", {text("  keep\r\n\texactly  ")}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_to_segments(c.input), c.expected) << c.input;
}

TEST(TruncateSegments, CutsAtCharactersAndMarksTheCut) {
  // The lengths in characters are 6, 5 and 1, so 12 in total; the accented letters take two bytes
  // each, which makes a cut by bytes show up as a wrong result.
  const std::vector<Segment> body{text("h\u00e9llo "), link("w\u00f6rld", "https://w.org"), text("!")};
  struct Case {
    std::size_t n;
    std::vector<Segment> expected;
  };
  // The limit counts body characters only, and the ellipsis comes on top as a segment without a
  // link. With 8, six come from the first segment and two from the link, which keeps its target on
  // the shortened text. With 11 only the "!" is lost, yet the mark still appears.
  const std::vector<Case> cases = {
      {12, body},
      {100, body},
      {11, {text("h\u00e9llo "), link("w\u00f6rld", "https://w.org"), text("\u2026")}},  // exactly at a boundary
      {8, {text("h\u00e9llo "), link("w\u00f6", "https://w.org"), text("\u2026")}},
      {2, {text("h\u00e9"), text("\u2026")}},
      {0, {text("\u2026")}},
  };
  for (const auto& c : cases) EXPECT_EQ(truncate_segments(body, c.n), c.expected) << c.n;
  // An empty body has nothing to cut, so even a limit of 0 adds no mark.
  EXPECT_TRUE(truncate_segments({}, 0).empty());
}

// A numeric reference too large for any code point, in text, a link and an
// image's alternative text: the parser leaves bytes that are not UTF-8 there.
TEST(HtmlToSegmentsTest, ReferencesBeyondUnicodeStayValidText) {
  const std::string huge = "&#x263ffffffffffffffffffffffA;";
  const std::string html = "<p>caf&eacute; " + huge + "</p><a href=\"https://x.example/" + huge +
                           "\">link " + huge + "</a><img alt=\"" + huge + "\">";
  const auto segments = html_to_segments(html);
  // Without this check an empty result would pass, as the loop below would have nothing to look
  // at.
  ASSERT_FALSE(segments.empty());
  for (const auto& s : segments) {
    EXPECT_EQ(utf8::make_valid(s.text), s.text);
    if (s.link) {
      EXPECT_EQ(utf8::make_valid(*s.link), *s.link);
    }
  }
}

}  // namespace
}  // namespace vandorelle::app_logic::body
