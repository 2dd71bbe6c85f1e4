/*
 * Turns one mail message and the application state into a Bubble, then the Bubble into page nodes.
 * bubble() takes the decisions: which body to show, the colours, whether the body folds, what is
 * ticked or expanded. bubble_view() and its helpers read that finished record and no state, so a
 * new input of the view has to go into Bubble first. Bodies arrive as shared segment lists: a
 * short one is drawn whole, a folded one truncated, an opened long one cut into blocks. Clicks
 * leave as page actions that carry the message id, a link target or an attachment argument.
 */
#include "app/ui/views/bubble.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "app-logic/body/utf8.hpp"
#include "app-logic/format/format.hpp"
#include "app-logic/urls/urls.hpp"
#include "app/ui/views/body_blocks.hpp"

namespace vandorelle::ui::chat {
namespace {

namespace body = app_logic::body;
using app_logic::state::MailMessage;
using app_logic::state::SegmentList;

// sender_colour picks an entry by a sum modulo the array's size, so adding, removing or reordering
// entries gives existing senders other colours.
constexpr std::array<std::string_view, 6> kSenderColours = {"#66bb6a", "#42a5f5", "#ffa726",
                                                            "#ab47bc", "#ef5350", "#26c6da"};

// Background and foreground are owned strings because mix() computes some of them; the sender
// colour is a view into kSenderColours, which lives as long as the program.
struct Palette {
  std::string background;
  std::string foreground;
  std::optional<std::string_view> sender;  // the sender colour, in a conversation of several people
};

// Reads two hexadecimal digits starting at `at`, in either case: "66" is 6 * 16 + 6 = 102. A
// colour too short to hold the pair gives the same 58 as a bad digit, so callers need no error
// path.
float hex_pair(std::string_view colour, std::size_t at) {
  if (colour.size() < at + 2) return 58;
  unsigned value = 0;
  for (const char c : colour.substr(at, 2)) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return 58;
    }
    value = value * 16 + digit;
  }
  return static_cast<float>(value);
}

// "#rrggbb": each channel clamped to a byte and truncated.
std::string hex_colour(const std::array<float, 3>& rgb) {
  std::string out = "#";
  // The clamp has to come before the cast, because converting a float of -1 or less to unsigned is
  // undefined. A channel of 202.98 becomes 202 and is written "ca".
  for (const float c : rgb) out += fmt::format("{:02x}", static_cast<unsigned>(std::clamp(c, 0.0f, 255.0f)));
  return out;
}

// Each channel mapped by `f`.
template <typename F>
std::string mix(std::string_view colour, F f) {
  auto rgb = channels(colour);
  for (float& c : rgb) c = f(c);
  return hex_colour(rgb);
}

// WCAG 2 relative luminance and contrast ratio.
double luminance(std::string_view colour) {
  const auto linear = [](float c) {
    const double s = c / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  const auto [r, g, b] = channels(colour);
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

double contrast(std::string_view a, std::string_view b) {
  // The braces matter: with an initializer list minmax returns the two values, while its
  // two-argument form would return references to temporaries that are gone by the next line.
  // Sorting them makes the order of the arguments irrelevant.
  const auto [lo, hi] = std::minmax({luminance(a), luminance(b)});
  return (hi + 0.05) / (lo + 0.05);
}

// `colour` unchanged when it reads at 4.5:1 on `background` (AA for the
// sender line's small text), else moved toward `text` by the fewest
// twentieths that reach it: the sender's hue, legible.
std::string legible(std::string colour, std::string_view background, std::string_view text) {
  const auto from = channels(colour);
  const auto to = channels(text);
  // Step 20 is `text` itself, so the loop ends there even if that colour misses the ratio too. A
  // colour that already passes leaves at the first test, without a round trip through channels().
  for (int step = 1; step <= 20 && contrast(colour, background) < 4.5; ++step) {
    std::array<float, 3> rgb{};
    // Mixes from the original colour at each step, not from the last result, so truncation does
    // not add up. From 100 toward 238, step 5 gives 100 + 138 * 5 / 20 = 134.5, stored as 134.
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = from[i] + (to[i] - from[i]) * static_cast<float>(step) / 20;
    colour = hex_colour(rgb);
  }
  return colour;
}

// Own messages keep one fixed pair of colours in both themes, and a conversation with a single
// other party gets a neutral grey. Otherwise the sender's colour is tinted: a channel of 102
// becomes 102 + 153 * 0.66 = 202 on the light theme and 102 * 0.32 = 32 on the dark one, so the
// foreground stays readable over it.
Palette palette(bool light, bool from_me, bool multi_party, std::string_view address) {
  if (from_me) return {"#2e7d32", "#ffffff", std::nullopt};
  if (!multi_party) return {light ? "#d3d6db" : "#3a3a3a", light ? "#1a1a1a" : "#eeeeee", std::nullopt};
  const std::string_view colour = sender_colour(address);
  std::string background = light ? mix(colour, [](float c) { return c + (255.0f - c) * 0.66f; })
                                 : mix(colour, [](float c) { return c * 0.32f; });
  return {std::move(background), light ? "#1a1a1a" : "#eeeeee", colour};
}

// The light theme first darkens the sender's colour to 60 percent, as the bubble behind it is a
// pale tint of the same hue; legible() then corrects what still lacks contrast. Needs the
// palette's strings intact, so call it before they are moved out.
std::string sender_line_colour(bool light, const Palette& palette) {
  if (!palette.sender) return light ? "#555555" : "#dddddd";
  std::string line = light ? mix(*palette.sender, [](float c) { return c * 0.6f; }) : std::string(*palette.sender);
  return legible(std::move(line), palette.background, palette.foreground);
}

// Returns the line and the text of its toggle, which is absent when there is nothing to unfold.
// Five addresses, not expanded, give the first two and "+3 more"; two addresses are listed in full
// without a toggle.
std::optional<std::pair<std::string, std::optional<std::string>>> cc_line(const MailMessage& message, bool expanded) {
  const auto& cc = message.cc;
  if (cc.empty()) return std::nullopt;
  const std::size_t listed = expanded || cc.size() <= 2 ? cc.size() : 2;
  std::string line = "Cc: ";
  for (std::size_t i = 0; i < listed; ++i) {
    if (i > 0) line += ", ";
    line += cc[i].address;
  }
  std::optional<std::string> toggle;
  if (expanded) {
    toggle = "show less";
  } else if (cc.size() > 2) {
    toggle = fmt::format("+{} more", cc.size() - 2);
  }
  return std::pair{std::move(line), std::move(toggle)};
}

// Dereferences body_html, so the caller must have checked that the message has one.
SegmentList cached_html(const Vandorelle& state, const MailMessage& message) {
  return state.html_body_segments(app_logic::state::body_key(message), *message.body_html);
}

// Built once and shared, so repeated renders hand out the same list instead of parsing the text
// again.
SegmentList loading() {
  static const SegmentList segments = std::make_shared<const std::vector<body::Segment>>(
      body::plain_to_segments("Loading…"));
  return segments;
}

SegmentList not_fetched() {
  static const SegmentList segments = std::make_shared<const std::vector<body::Segment>>(
      body::plain_to_segments(kNotFetched));
  return segments;
}

// The plain text unless the HTML gives something to show; "Loading…" while
// the body has not been fetched, and what became of a fetch that failed.
SegmentList body_segments(const Vandorelle& state, const MailMessage& message) {
  // A deferred message holds only the start of its text until its body is read.
  if (state.body_not_fetched(message)) return not_fetched();
  // Comes after the not-fetched test: a message for which both hold has to show the failure and
  // not "Loading…".
  if (message.body_deferred) return loading();
  const bool has_html = message.body_html.has_value();
  if (!message.body_text.empty()) {
    if (has_html) {
      // HTML may parse to no segments at all; the plain text is then used, so the bubble does not
      // end up blank.
      auto html = cached_html(state, message);
      if (!html->empty()) return html;
    }
    return state.plain_body_segments(app_logic::state::body_key(message), message.body_text);
  }
  // With no plain text to fall back on, the HTML's segments are shown even if there are none.
  if (has_html && !message.body_html->empty()) return cached_html(state, message);
  return loading();
}

// Counts characters and not bytes, to match the unit of kFoldChars; a byte count would fold text
// in non-Latin scripts far too early. A link counts with its visible text, not its target.
std::size_t character_count(const std::vector<body::Segment>& segments) {
  std::size_t n = 0;
  for (const auto& s : segments) n += body::utf8::count(s.text);
  return n;
}

std::uint8_t bubble_width(const Vandorelle& state) {
  const core::model::Account* account = state.selected_account_ref();
  return account == nullptr ? std::uint8_t{85} : account->bubble_width_pct;
}

}  // namespace

// The offsets skip the "#": "#66bb6a" gives 102, 187 and 106.
std::array<float, 3> channels(std::string_view colour) {
  return {hex_pair(colour, 1), hex_pair(colour, 3), hex_pair(colour, 5)};
}

// Sums the bytes of the trimmed address with ASCII letters lowered, so that "A@B" and " a@b " get
// one colour: 97 + 64 + 98 = 259, and 259 % 6 = 1 selects "#42a5f5". Different senders may share a
// colour.
std::string_view sender_colour(std::string_view address) {
  const std::string_view trimmed = body::utf8::trim_end(body::utf8::trim_start(address));
  std::uint32_t sum = 0;
  for (const char c : trimmed) {
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    // Where char is signed, a UTF-8 byte above 0x7F is negative; the cast keeps the sum the same
    // on all platforms.
    sum += static_cast<unsigned char>(lower);
  }
  return kSenderColours[sum % kSenderColours.size()];
}

std::string size_text(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  double size = static_cast<double>(bytes) / 1024.0;
  std::string_view unit = "KB";
  for (const std::string_view bigger : {"MB", "GB"}) {
    if (size < 1024.0) break;
    size /= 1024.0;
    unit = bigger;
  }
  return fmt::format("{:.1f} {}", size, unit);
}

Bubble bubble(const Vandorelle& state, const MailMessage& message, bool multi_party) {
  const bool light = state.config.theme == config::Theme::Light;
  Palette colours = palette(light, message.from_me, multi_party, message.from.address);
  Bubble b;
  b.id = message.id;
  b.row = message.row;
  b.subject = message.subject;
  b.segments = body_segments(state, message);
  for (const auto& a : message.attachments) b.attachments.push_back(fmt::format("📎 {} ({})", a.filename, size_text(a.size)));
  b.time_text = app_logic::format::format_time(message);
  // Must run before the two moves below, since the sender line's contrast is measured against the
  // palette's background.
  if (!message.from_me) b.sender = std::pair{message.from.address, sender_line_colour(light, colours)};
  b.background = std::move(colours.background);
  b.foreground = std::move(colours.foreground);
  b.folder = message.folder;
  b.recipients = cc_line(message, state.expanded_recipients.contains(message.id));
  b.from_me = message.from_me;
  // Reads b.segments, so it has to follow the call of body_segments above. The whole body is
  // measured, whether or not it is expanded.
  b.is_long = character_count(*b.segments) > kFoldChars;
  b.expanded = state.expanded_bodies.contains(message.id);
  b.checked = state.checked.contains(message.id);
  b.selecting = state.batch_mode;
  b.has_html = message.body_html.has_value();
  b.unread = !message.seen && !message.from_me;
  b.width_pct = bubble_width(state);
  return b;
}

namespace {

Node small_button(std::string_view label, std::string_view action, std::string_view arg) {
  return el("button").style("font-size: 12px;").on_click(action).arg(arg).text(label);
}

// The sender's span is added even when it is empty, as on own messages: with a single child,
// space-between would put the folder name at the left edge.
Node header(const Bubble& b) {
  Node sender = el("span");
  if (b.sender) sender = std::move(sender).style(fmt::format("font-size: 12px; color: {};", b.sender->second)).text(b.sender->first);
  return el("div")
      .style("display: flex; align-items: baseline; justify-content: space-between; gap: 12px;")
      .child(std::move(sender))
      .child(el("span").style("font-size: 10px;").attr("title", "Folder this email lives in").text(b.folder));
}

// Dereferences b.recipients; bubble_box calls it only when they are set.
Node recipients_line(const Bubble& b) {
  Node line = el("span").style("font-size: 12px;").text(b.recipients->first + " ");
  if (b.recipients->second) {
    line.append(el("a")
                    .attr("href", "#")
                    .style("color: var(--link);")
                    .on_click(actions::kToggleRecipients)
                    .arg(b.id)
                    .text(*b.recipients->second));
  }
  return line;
}

// Links carry their target as the argument of the page action and show it
// as their tooltip, a host that is not plain ASCII in its ASCII form; the
// state decides whether it may be opened. A link whose text names another
// host, or whose host is not plain ASCII, asks the user first.
Node link_view(const body::Segment& segment) {
  // Needs a segment with a link, which segment_view checks. The href is a bare "#", so the click
  // acts through the page action and not by following the address.
  const std::string& target = *segment.link;
  const bool misleading = app_logic::urls::misleading_link_host(segment.text, target).has_value();
  return el("a")
      .attr("href", "#")
      .attr("title", app_logic::urls::shown_link(target))
      .style("color: var(--link); text-decoration: underline;")
      .on_click(misleading ? actions::kRequestOpenLink : actions::kOpenLink)
      .arg(target)
      .text(segment.text);
}

// `text` may be a part of a plain segment. A link ignores it and draws its whole text, which is
// correct because body_blocks does not cut links.
Node segment_view(const body::Segment& segment, std::string_view text) {
  return segment.link ? link_view(segment) : el("span").text(text);
}

// An opened long body in blocks that the page lays out only once in view;
// each is as tall as its lines until then. Keyed, so that folding the body
// again removes the blocks whole.
void append_blocks(Node& text, const std::vector<body::Segment>& segments) {
  // The pieces point into `segments`, which must therefore outlive this loop. The height reserved
  // for a block not yet laid out is 17 px a line: 200 lines reserve 3400 px, which keeps the
  // scroll bar roughly right until the real height is known.
  const auto blocks = body_blocks(segments);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const BodyBlock& block = blocks[i];
    Node view = el("span").key(fmt::format("block{}", i)).style(fmt::format(
        "display: block; content-visibility: auto; contain-intrinsic-size: auto {}px;", block.lines * 17));
    for (const BodyPiece& piece : block.pieces) view.append(segment_view(*piece.segment, piece.text));
    text.append(std::move(view));
  }
}

Node body_view(const Bubble& b) {
  Node text = el("span").style("font-size: 13px; white-space: pre-wrap; user-select: text; overflow-wrap: anywhere;");
  // Both flags are needed: a message can be marked expanded although its body is short, and it is
  // then drawn plainly.
  if (b.is_long && b.expanded) {
    append_blocks(text, *b.segments);
    return text;
  }
  // Kept in a named variable so that the truncated copy lives through the loop. In the loop both
  // branches are const vectors, so a short body is iterated in place and not copied.
  const auto shown = b.is_long ? body::truncate_segments(*b.segments, kFoldChars) : std::vector<body::Segment>{};
  for (const auto& segment : b.is_long ? shown : *b.segments) text.append(segment_view(segment, segment.text));
  return text;
}

Node attachment_row(const Bubble& b, std::size_t index) {
  const std::string arg = attachment_arg(index, b);
  return el("span")
      .style("font-size: 12px; display: flex; align-items: center; gap: 6px;")
      .text(b.attachments[index])
      .child(small_button("Open", actions::kOpenAttachment, arg))
      .child(small_button("Download", actions::kSaveAttachment, arg));
}

Node footer(const Bubble& b) {
  Node line = el("span").style("font-size: 10px; display: flex; align-items: center; gap: 6px;").text(b.time_text);
  if (b.has_html) line.append(small_button("Display remote content (risk)", actions::kRequestRemoteContent, b.id));
  return line;
}

Node bubble_box(const Bubble& b) {
  Node box = el("div")
                 .cls(b.from_me ? "bubble outgoing" : "bubble incoming")
                 .style(fmt::format("background: {}; color: {}; width: {}%; max-width: none; box-sizing: border-box;",
                                    b.background, b.foreground, b.width_pct));
  // Only incoming bubbles have a menu; on own ones the web view's stays.
  if (!b.from_me) box = std::move(box).on(EventType::ContextMenu, actions::kBubbleMenu).arg(b.id);
  box.append(header(b));
  if (b.recipients) box.append(recipients_line(b));
  if (!b.subject.empty()) box.append(el("span").style("font-size: 13px; font-weight: 600;").text(b.subject));
  box.append(body_view(b));
  if (b.is_long) {
    box.append(el("button")
                   .style("font-size: 12px; align-self: flex-start;")
                   .on_click(actions::kToggleExpanded)
                   .arg(b.id)
                   .text(b.expanded ? "Show less" : "Show more"));
  }
  for (std::size_t i = 0; i < b.attachments.size(); ++i) box.append(attachment_row(b, i));
  box.append(footer(b));
  return box;
}

}  // namespace

// Attachment 1 of the row with UID 42 in "INBOX" and the id "x@y" gives "1:42:5:INBOXx@y". The
// length counts bytes, so a reader must cut the folder by bytes and not by characters.
std::string attachment_arg(std::size_t index, const Bubble& b) {
  const std::string_view folder = b.row ? std::string_view(b.row->folder) : std::string_view();
  return fmt::format("{}:{}:{}:{}{}", index, b.row ? b.row->uid : 0, folder.size(), folder, b.id);
}

// One justify-content serves both sides: flex-end is the right edge in a row and the left edge in
// a reversed one, so own messages sit right and incoming ones left. The checkbox, appended after
// the bubble, lands on the outer edge in both cases.
Node bubble_view(const Bubble& b) {
  Node row = el("div").style(fmt::format(
      "display: flex; flex-direction: {}; justify-content: flex-end; align-items: center; gap: 6px;",
      b.from_me ? "row" : "row-reverse"));
  if (b.unread) row = std::move(row).attr("data-unread-id", b.id);
  row.append(bubble_box(b));
  if (b.selecting) {
    row.append(el("input")
                   .attr("type", "checkbox")
                   .style("align-self: center;")
                   .flag("checked", b.checked)
                   .on_change(actions::kToggleChecked)
                   .arg(b.id));
  }
  return row;
}

}  // namespace vandorelle::ui::chat
