/*
 * Turns subjects, mailboxes, message ids, file names and timestamps into header values. Subjects
 * and free text that pass plain_text_ok(), mailbox lists and id lists go through Folder, which
 * joins tokens with spaces and breaks lines between them; text that fails the check becomes
 * encoded words with breaks of their own. The header name passed in only sets the starting column,
 * and the returned value does not contain it.
 */
#include "mailer/header_text.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/datetime.hpp"
#include "mailer/utf8.hpp"

namespace vandorelle::mailer {
namespace {

constexpr std::size_t kFoldColumn = 78;
// Longest run without white space that is still written as plain text.
constexpr std::size_t kMaxPlainWord = 76;
// Bytes of text per encoded word: 45 bytes -> 60 base64 characters, 72 with the frame.
constexpr std::size_t kEncodedWordBytes = 45;

// Joins tokens with single spaces, breaking the line before a token that
// would pass the fold column.
class Folder {
 public:
  // The value starts after the name, a colon and a space: for "Subject" that is 7 + 2 = 9 columns
  // already used.
  explicit Folder(std::string_view name) : column_(name.size() + 2) {}

  void add(std::string_view token) {
    if (!out_.empty()) {
      // From column 70 a token of 7 just fits (70 + 1 + 7 = 78), while one of 8 goes to the next
      // line. Empty tokens, which come from runs of spaces, never fold, as that could leave a line
      // of white space only.
      bool fold = !token.empty() && column_ + 1 + first_line_length(token) > kFoldColumn;
      out_ += fold ? "\r\n " : " ";
      column_ = fold ? 1 : column_ + 1;
    }
    out_ += token;
    // A token may bring its own breaks, as an encoded display name does. The column then counts
    // from the last one: "ab\r\n cd" has 7 bytes with the break at 2, so 7 - 2 - 2 = 3 columns are
    // used.
    auto crlf = token.rfind("\r\n");
    column_ = crlf == std::string_view::npos ? column_ + token.size() : token.size() - crlf - 2;
  }
  std::string take() { return std::move(out_); }

 private:
  // Only the part before the token's own first break has to fit on the current line. Without a
  // break find() gives npos, and min() turns that into the whole size.
  static std::size_t first_line_length(std::string_view token) {
    return std::min(token.find("\r\n"), token.size());
  }
  std::string out_;
  std::size_t column_;
};

bool is_atext(char c) {
  constexpr std::string_view kSpecials = "!#$%&'*+-/=?^_`{|}~";
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         kSpecials.find(c) != std::string_view::npos;
}

bool is_printable_ascii(std::string_view s) {
  return std::ranges::all_of(s, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

std::string base64(std::string_view bytes) {
  // EVP_EncodeBlock also writes a closing NUL, hence the extra byte: 45 bytes of input need 60 +
  // 1, and resize() then cuts the NUL off.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// RFC 2047 B-encoded words, never splitting a UTF-8 character, joined by folds.
std::string encoded_words(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    std::size_t take = 0;
    while (take < text.size()) {
      // At least one byte is taken per step, so a sequence length of 0 cannot stall the loop.
      auto n = std::max<std::size_t>(1, utf8_sequence_length(text.substr(take)));
      // With 44 bytes taken, a two-byte character would make 46, so it moves whole into the next
      // encoded word.
      if (take + n > kEncodedWordBytes) break;
      take += n;
    }
    if (!out.empty()) out += "\r\n ";
    out += "=?utf-8?b?" + base64(text.substr(0, take)) + "?=";
    text.remove_prefix(take);
  }
  return out;
}

// True when the text can go on the wire as it is, folded at its spaces.
bool plain_text_ok(std::string_view text) {
  // A reader could take a literal "=?" for the start of an encoded word, so such text is encoded
  // itself.
  if (!is_printable_ascii(text) || text.find("=?") != std::string_view::npos) return false;
  std::size_t run = 0;
  for (char c : text) {
    run = c == ' ' ? 0 : run + 1;
    if (run > kMaxPlainWord) return false;
  }
  return true;
}

// Picks the simplest form that fits: Ann Lee stays bare, "Doe, Cy" is quoted because a comma is
// not atext, and non-ASCII names are encoded. The name must not be empty, since front() and back()
// are read; mailbox_text() checks that first.
std::string display_name(std::string_view name) {
  bool atoms = std::ranges::all_of(name, [](char c) { return is_atext(c) || c == ' '; }) && name.front() != ' ' &&
               name.back() != ' ';
  if (atoms) return std::string(name);
  if (!is_printable_ascii(name) || name.size() > kMaxPlainWord) return encoded_words(name);
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string mailbox_text(const Mailbox& mailbox) {
  if (!mailbox.name || mailbox.name->empty()) return mailbox.address;
  return display_name(*mailbox.name) + " <" + mailbox.address + ">";
}

// Message ids are printable ASCII without spaces; anything else a caller
// passes in (line breaks from a stored header above all) is dropped.
std::string id_text(std::string_view id) {
  std::string out;
  std::ranges::copy_if(id, std::back_inserter(out), [](char c) { return c > 0x20 && c < 0x7F; });
  return out;
}

std::string percent_encoded(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    // The byte must be unsigned to format as two hex digits: é becomes %C3%A9.
    auto c = static_cast<unsigned char>(ch);
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::string_view("!#$&+-.^_`|~").find(ch) != std::string_view::npos;
    out += safe ? std::string(1, ch) : fmt::format("%{:02X}", c);
  }
  return out;
}

}  // namespace

std::string unstructured_value(std::string_view name, std::string_view text) {
  if (!plain_text_ok(text)) return encoded_words(text);
  Folder folder(name);
  while (true) {
    auto space = text.find(' ');
    folder.add(text.substr(0, space));
    if (space == std::string_view::npos) break;
    text.remove_prefix(space + 1);
  }
  return folder.take();
}

std::string mailbox_list_value(std::string_view name, const std::vector<Mailbox>& mailboxes) {
  Folder folder(name);
  for (std::size_t i = 0; i < mailboxes.size(); ++i) {
    // The comma belongs to the token, so it counts towards the width and cannot end up at the
    // start of a line.
    folder.add(mailbox_text(mailboxes[i]) + (i + 1 < mailboxes.size() ? "," : ""));
  }
  return folder.take();
}

std::string id_list_value(std::string_view name, const std::vector<std::string>& ids) {
  Folder folder(name);
  for (const auto& id : ids) folder.add(id_text(id));
  return folder.take();
}

std::string attachment_disposition(std::string_view file_name) {
  if (is_printable_ascii(file_name)) {
    std::string quoted;
    for (char c : file_name) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    return "attachment; filename=\"" + quoted + "\"";
  }
  return "attachment; filename*=utf-8''" + percent_encoded(file_name);
}

std::string rfc5322_date(std::int64_t unix_seconds) {
  static constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  auto t = core::civil_from_unix(unix_seconds);
  // Division truncates towards zero, so negative times are shifted first to round down: -1 gives
  // -86400 / 86400 = day -1, not day 0.
  auto days = unix_seconds >= 0 ? unix_seconds / 86400 : (unix_seconds - 86399) / 86400;
  // Adding 7 keeps the remainder from being negative. Day -1 gives (-1 + 7 + 4) % 7 = 3, a
  // Wednesday.
  auto weekday = static_cast<std::size_t>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} +0000", kDays[weekday], t.day, kMonths[t.month - 1],
                     t.year, t.hour, t.minute, t.second);
}

}  // namespace vandorelle::mailer
