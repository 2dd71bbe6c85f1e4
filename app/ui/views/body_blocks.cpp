#include "app/ui/views/body_blocks.hpp"

#include <algorithm>


namespace vandorelle::ui::chat {
namespace {

class Cutter {
 public:
  explicit Cutter(std::size_t block_bytes) : block_(block_bytes) {}

  void link(const app_logic::body::Segment& s) { add({&s, s.text}); }

  // Takes the text up to where the current block ends, again and again.
  void text(const app_logic::body::Segment& s) {
    std::string_view rest = s.text;
    while (!rest.empty()) {
      const std::size_t take = room(rest);
      if (take == 0) {  // the next character no longer fits
        close();
        continue;
      }
      add({&s, rest.substr(0, take)});
      rest.remove_prefix(take);
    }
  }

  std::vector<BodyBlock> finish() {
    if (!current_.pieces.empty()) blocks_.push_back(std::move(current_));
    return std::move(blocks_);
  }

 private:
  // How much of `text` goes into the current block before it ends.
  std::size_t room(std::string_view text) const {
    const std::size_t full = bytes_ >= block_ ? 0 : block_ - bytes_;
    const std::size_t line_end = text.find('\n', full);
    if (line_end != std::string_view::npos && bytes_ + line_end < 4 * block_) return line_end + 1;
    const std::size_t hard = 4 * block_ - std::min(bytes_, 4 * block_ - 1);
    if (text.size() <= hard) return text.size();
    // Not inside a UTF-8 sequence, unless the block holds nothing else.
    std::size_t at = hard;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at == 0 && current_.pieces.empty() ? hard : at;
  }

  void close() {
    blocks_.push_back(std::move(current_));
    current_ = {};
    bytes_ = 0;
  }

  void add(BodyPiece piece) {
    current_.pieces.push_back(piece);
    current_.lines += static_cast<std::size_t>(std::ranges::count(piece.text, '\n'));
    bytes_ += piece.text.size();
    const bool line_ended = !piece.text.empty() && piece.text.back() == '\n';
    if ((bytes_ >= block_ && line_ended) || bytes_ >= 4 * block_) close();
  }

  std::size_t block_;
  std::size_t bytes_ = 0;
  BodyBlock current_;
  std::vector<BodyBlock> blocks_;
};

}  // namespace

std::vector<BodyBlock> body_blocks(const std::vector<app_logic::body::Segment>& segments, std::size_t block_bytes) {
  Cutter cutter(std::max<std::size_t>(block_bytes, 1));
  for (const auto& s : segments) {
    if (s.link) {
      cutter.link(s);
    } else {
      cutter.text(s);
    }
  }
  return cutter.finish();
}

}  // namespace vandorelle::ui::chat
