/*
 * Turns mail bytes in an uncertain encoding into valid UTF-8. Header text goes through
 * decode_header_text, which finds encoded words with encoded_word, gathers the bytes of adjacent
 * ones and hands them to to_utf8, while the text between them goes through plain_text. to_utf8
 * chooses between repair_utf8, when the bytes count as UTF-8 already or no converter exists, and
 * convert, which runs iconv. Malformed input is replaced, skipped or copied through rather than
 * reported, so callers get no error to check.
 */
#include "providers/mime_text.hpp"

#include <gmime/gmime.h>

#include <cerrno>
#include <memory>

namespace vandorelle::providers::mime {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return -1;
}

// Valid UTF-8 is copied; each byte that starts no valid character becomes U+FFFD.
std::string repair_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    if (in[i] == '\0') {  // the validator refuses NUL, which is a valid character here
      out.push_back(in[i++]);
      continue;
    }
    gunichar c = g_utf8_get_char_validated(in.data() + i, static_cast<gssize>(in.size() - i));
    // -1 means an invalid sequence and -2 one cut off by the end of the input. Both advance by one
    // byte, so a trailing E2 82 gives two replacement characters.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      out += kReplacement;
      ++i;
      continue;
    }
    auto len = static_cast<std::size_t>(g_utf8_skip[static_cast<unsigned char>(in[i])]);
    out.append(in.substr(i, len));
    i += len;
  }
  return out;
}

struct IconvClose {
  void operator()(GIConv cd) const { g_iconv_close(cd); }
};

// Takes over raw_cd and closes it on return. It must be an open descriptor: the caller deals with
// a failed g_iconv_open. Output collects in a fixed buffer that is emptied into out after each
// call.
std::string convert(std::string_view in, GIConv raw_cd) {
  std::unique_ptr<std::remove_pointer_t<GIConv>, IconvClose> cd(raw_cd);
  std::string out;
  char buffer[4096];
  auto* inp = const_cast<gchar*>(in.data());
  gsize in_left = in.size();
  for (bool flushed = false; !flushed;) {
    gchar* outp = buffer;
    gsize out_left = sizeof buffer;
    // A last call without input writes the shift sequence of stateful charsets.
    flushed = in_left == 0;
    gsize r = flushed ? g_iconv(cd.get(), nullptr, nullptr, &outp, &out_left)
                      : g_iconv(cd.get(), &inp, &in_left, &outp, &out_left);
    out.append(buffer, static_cast<std::size_t>(outp - buffer));
    // E2BIG only means the buffer is full: iconv has moved inp and in_left on, and the next pass
    // continues from there. After other errors one byte is dropped, which guarantees progress.
    if (r == static_cast<gsize>(-1) && errno != E2BIG && in_left > 0) {
      out += kReplacement;  // an illegal or cut-off sequence: skip one byte
      ++inp;
      --in_left;
    }
  }
  return out;
}

// ASCII counts as UTF-8 because it is a subset of it, and 8-bit bytes under an ASCII label can
// then still be read as UTF-8.
bool is_utf8_name(const char* name) {
  for (const char* same : {"UTF-8", "UTF8", "US-ASCII", "ASCII"}) {
    if (g_ascii_strcasecmp(name, same) == 0) return true;
  }
  return false;
}

// One RFC 2047 word "=?charset?X?text?=" at the start of `s`: its charset
// and decoded bytes, and its length; 0 when `s` starts no such word.
struct Word {
  std::string charset;
  std::string bytes;
};

// An '=' without two hex digits after it stays as text, so a malformed escape loses nothing:
// "=C3_x" gives the byte C3, a space and x, while "=G1" stays as it is.
std::string decode_q(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int hi = i + 2 < text.size() && text[i] == '=' ? hex_value(text[i + 1]) : -1;
    int lo = hi >= 0 ? hex_value(text[i + 2]) : -1;
    if (lo >= 0) {
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(text[i] == '_' ? ' ' : text[i]);
    }
  }
  return out;
}

// Returned by encoded_word when no word can end after this point.
constexpr std::size_t kNoMoreWords = std::string_view::npos;

std::size_t encoded_word(std::string_view s, Word& word) {
  // A charset name is short: looking further would make the scan quadratic.
  std::size_t q1 = s.substr(0, 80).find('?', 2);
  if (q1 == std::string_view::npos || q1 == 2 || q1 + 3 > s.size() || s[q1 + 2] != '?') return 0;
  std::string_view charset = s.substr(2, q1 - 2);
  if (charset.find_first_of(" \t") != std::string_view::npos) return 0;
  char encoding = static_cast<char>(s[q1 + 1] | 0x20);
  if (encoding != 'b' && encoding != 'q') return 0;
  // The search starts past the '?' that ends the encoding, so in "=?x?q?=41?=" the "?=" at index 5
  // is not taken for the end; the one at index 9 is.
  std::size_t end = s.find("?=", q1 + 3);
  if (end == std::string_view::npos) return kNoMoreWords;
  std::string_view text = s.substr(q1 + 3, end - q1 - 3);
  word.charset = std::string(charset.substr(0, charset.find('*')));  // "*lang" (RFC 2231)
  if (encoding == 'q') {
    word.bytes = decode_q(text);
  } else {
    auto bytes = decode_base64(text);
    word.bytes.assign(bytes.begin(), bytes.end());
  }
  return end + 2;
}

// Text outside encoded words: ASCII as it is, 8-bit bytes in whatever
// charset they most likely are.
std::string plain_text(std::string_view s) {
  if (g_utf8_validate_len(s.data(), s.size(), nullptr)) return std::string(s);
  std::string copy(s);
  std::unique_ptr<char, decltype(&g_free)> decoded(g_mime_utils_decode_8bit(nullptr, copy.c_str(), s.size()), &g_free);
  return repair_utf8(decoded ? std::string_view(decoded.get()) : s);
}

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

std::vector<std::uint8_t> decode_base64(std::string_view encoded) {
  std::vector<std::uint8_t> out;
  out.reserve(encoded.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : encoded) {
    int v = base64_value(c);
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    // A byte is ready once 8 bits are there; fewer left at the end are dropped. "TQ" has the
    // values 19 and 16, together 1232 in 12 bits: the top 8 give 77, 'M', and the last 4 are not
    // used.
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
      bits &= (1u << count) - 1;
    }
  }
  return out;
}

std::string to_utf8(std::string_view bytes, std::string_view charset) {
  if (charset.empty()) return repair_utf8(bytes);
  std::string name(charset);
  const char* iconv_name = g_mime_charset_iconv_name(name.c_str());
  if (is_utf8_name(name.c_str()) || !iconv_name || is_utf8_name(iconv_name)) return repair_utf8(bytes);
  GIConv cd = g_iconv_open("UTF-8", iconv_name);
  if (cd == reinterpret_cast<GIConv>(-1)) return repair_utf8(bytes);
  return convert(bytes, cd);
}

std::string fold_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_run = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
              static_cast<unsigned char>(text[i + 1]) >= 0x80;
    if (c < 0x20 || c == 0x7F || c1) {
      if (!in_run) out.push_back(' ');
      in_run = true;
      i += c1 ? 1 : 0;
      continue;
    }
    in_run = false;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string decode_header_text(std::string_view value) {
  std::string out;
  Word run;  // the adjacent words of one charset not yet converted
  bool after_word = false;
  auto flush = [&] {
    out += to_utf8(run.bytes, run.charset);
    run = Word{};
  };
  std::size_t plain_start = 0;
  for (std::size_t at = value.find("=?"); at != std::string_view::npos; at = value.find("=?", at)) {
    Word word;
    std::size_t length = encoded_word(value.substr(at), word);
    if (length == kNoMoreWords) break;
    if (length == 0) {
      // plain_start stays where it is, so the rejected "=?" is later copied as plain text.
      at += 2;
      continue;
    }
    std::string_view between = value.substr(plain_start, at - plain_start);
    // White space between two encoded words is dropped even when their charsets differ; before the
    // first word it is kept.
    bool adjacent = after_word && blank(between);
    if (adjacent && g_ascii_strcasecmp(run.charset.c_str(), word.charset.c_str()) == 0) {
      run.bytes += word.bytes;
    } else {
      flush();
      if (!adjacent) out += plain_text(between);
      run = std::move(word);
    }
    after_word = true;
    at += length;
    plain_start = at;
  }
  flush();
  out += plain_text(value.substr(plain_start));
  return out;
}

}  // namespace vandorelle::providers::mime
