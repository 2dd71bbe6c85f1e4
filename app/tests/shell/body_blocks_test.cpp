/*
 * Cutting a message body into blocks is tested at two scales. A table with tiny limits fixes where
 * a cut may fall, and one body of 20,000 lines then goes through the whole bubble view. The second
 * test also diffs the opened view against the folded one, since the number of patch operations is
 * what the blocks are meant to keep small.
 */
#include <gtest/gtest.h>

#include "app/tests/shell/shell.hpp"
#include "app/ui/diff.hpp"
#include "app/ui/views/body_blocks.hpp"
#include "app/ui/views/bubble.hpp"

namespace vandorelle::ui::chat {
namespace {

using namespace testing;
using app_logic::body::Segment;

// Joins the pieces of each block, so that the table can state expected blocks as plain strings.
std::vector<std::string> block_texts(const std::vector<BodyBlock>& blocks) {
  std::vector<std::string> texts;
  for (const auto& block : blocks) {
    std::string text;
    for (const auto& piece : block.pieces) text += piece.text;
    texts.push_back(std::move(text));
  }
  return texts;
}

TEST(BodyBlocks, EndAfterALineBreakOnceFullAndNeverCutALinkOrACharacter) {
  struct Case {
    const char* name;
    std::vector<Segment> segments;
    std::size_t block_bytes;
    std::vector<std::string> blocks;
  };
  // The limit says when a block is full, not how large it may get. With 3, "a\n" is not yet full,
  // so "b\n" joins it and the block ends at 4 bytes. A line without a break is cut at four times
  // the limit: 2 gives 8 bytes. In the character case byte 8 falls inside the fourth two-byte
  // letter, so the cut moves back to 7.
  const Case cases[] = {
      {"lines", {{"aaaa\nbbbb\ncccc", std::nullopt}}, 3, {"aaaa\n", "bbbb\n", "cccc"}},
      {"short lines gathered", {{"a\nb\nc\nd\n", std::nullopt}}, 3, {"a\nb\n", "c\nd\n"}},
      {"link kept whole", {{"ab", std::nullopt}, {"a long link", "https://x.org/"}, {"\ncd", std::nullopt}}, 4,
       {"aba long link\n", "cd"}},
      {"a line without breaks", {{"abcdefghij", std::nullopt}}, 2, {"abcdefgh", "ij"}},
      {"not inside a character", {{"a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", std::nullopt}}, 2,
       {"a\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
      {"short body", {{"hi", std::nullopt}}, 8, {"hi"}},
      {"empty", {}, 8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto blocks = body_blocks(c.segments, c.block_bytes);
    EXPECT_EQ(block_texts(blocks), c.blocks);
    for (const auto& block : blocks) {
      for (const auto& piece : block.pieces) {
        // A link has to lie in one piece with its full text; plain segments may be spread over
        // several blocks.
        if (piece.segment->link) {
          EXPECT_EQ(piece.text, piece.segment->text);
        }
      }
    }
  }
  // Two breaks make three lines, as the unfinished last line counts too.
  EXPECT_EQ(body_blocks({{"a\nb\nc", std::nullopt}}, 100).at(0).lines, 3u);
}

// The body element of a bubble view.
const Node* body_of(const std::vector<Node>& view) {
  // The body has no class or id to go by here, so it is found by the start of its style; a change
  // to that style text must be repeated here.
  const auto found = find_all(view, [](const Node& n) {
    const std::string* style = n.attribute("style");
    return style != nullptr && style->starts_with("font-size: 13px; white-space: pre-wrap;");
  });
  return found.empty() ? nullptr : found.front();
}

// An opened long body goes to the page in blocks of bounded size, and closing
// it again removes those few blocks, not one element per line and link.
TEST(BodyBlocks, AnOpenedLongBodyIsShownInBlocks) {
  Booted b;
  std::string text;
  for (int i = 0; i < 20'000; ++i) text += "A line and a link https://example.org/" + std::to_string(i) + "\n";
  core::model::Message m;
  m.id = "<long@x>";
  m.from = {"s@x", std::nullopt};
  m.body_text = text;
  m.folder = "INBOX";
  m.date = core::DateTime::from_unix(1'700'000'000);
  // The folded view has to be built before the id enters expanded_bodies, because bubble() reads
  // that set when called.
  const std::vector<Node> folded{bubble_view(bubble(*b.state, m, false))};
  b.state->expanded_bodies.insert(m.id);
  const std::vector<Node> opened{bubble_view(bubble(*b.state, m, false))};

  const Node* body = body_of(opened);
  ASSERT_NE(body, nullptr);
  // The blocks joined together must give the body back without loss or repetition.
  EXPECT_EQ(text_of(*body), text);
  EXPECT_GT(body->children().size(), 10u);
  for (const Node& block : body->children()) {
    // The same factor of four as in the table above, here with the real block size.
    EXPECT_LE(text_of(block).size(), 4 * kBlockBytes);
    EXPECT_TRUE(attr(&block, "style").find("content-visibility: auto") != std::string::npos);
  }
  // Allows about one operation per block, plus ten for the rest of the bubble, such as its button.
  EXPECT_LE(diff_children(opened, folded).size(), body->children().size() + 10);
}

}  // namespace
}  // namespace vandorelle::ui::chat
