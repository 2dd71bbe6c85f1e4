#pragma once
// An opened long body cut into blocks of bounded size, each ending at a line
// break where the text has one, so that the page lays out and draws only the
// blocks in view and closing the body again removes a few elements instead of
// one per segment. Cutting after a line break leaves the text drawn as it was.

#include <cstddef>
#include <string_view>
#include <vector>

#include "app-logic/body/segments.hpp"

namespace vandorelle::ui::chat {

// A run of one segment's text: links are never cut, a text segment may be.
struct BodyPiece {
  const app_logic::body::Segment* segment = nullptr;
  std::string_view text;
};

struct BodyBlock {
  std::vector<BodyPiece> pieces;
  std::size_t lines = 1;  // line breaks in the block, plus one
};

// A block ends at the first line break after `block_bytes`, or at
// 4 × `block_bytes` within a line that has none.
inline constexpr std::size_t kBlockBytes = 8 * 1024;

std::vector<BodyBlock> body_blocks(const std::vector<app_logic::body::Segment>& segments,
                                   std::size_t block_bytes = kBlockBytes);

}  // namespace vandorelle::ui::chat
