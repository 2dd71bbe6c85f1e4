#pragma once
// The one log line format, shared by the console, the day file and the crash
// path. Written against a small output concept (anything with
// append(std::string_view)) so that the crash path can stream a line into a
// fixed buffer without allocating, while normal events build a std::string.
//
//   2026-12-14T10:11:12.123456Z  INFO vandorelle: Vandorelle starting version="0.1.0"
//
// Text that may come from a server is escaped so that it can neither begin a
// new line nor fake a field: field text is quoted with `"` and `\` escaped;
// control characters in field text and in the message become \n, \r, \t or
// \u{..}; bytes that are not UTF-8 become U+FFFD.

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "logging/log.hpp"
#include "logging/utc_time.hpp"
#include "logging/utf8.hpp"

namespace vandorelle::logging {

struct StringOut {
  std::string& text;
  void append(std::string_view s) { text.append(s); }
};

struct LineParts {
  std::int64_t unix_micros;
  Level level;
  std::string_view target;
  std::string_view message;
  std::span<const Field> fields;
};

namespace detail {

inline bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

template <class Out>
void append_number(Out& out, auto value) {
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

template <class Out>
void append_padded(Out& out, int value, int width) {
  char buf[8];
  for (int k = width - 1; k >= 0; --k) {
    buf[k] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(std::string_view(buf, static_cast<std::size_t>(width)));
}

template <class Out>
void append_escape(Out& out, char32_t cp) {
  switch (cp) {
    case '\n': out.append("\\n"); return;
    case '\r': out.append("\\r"); return;
    case '\t': out.append("\\t"); return;
    case '"': out.append("\\\""); return;
    case '\\': out.append("\\\\"); return;
    default: break;
  }
  char buf[8];
  const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(cp), 16);
  out.append("\\u{");
  out.append(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
  out.append("}");
}

}  // namespace detail

// Writes text with control characters escaped; with quotes_too also `"` and `\`.
template <class Out>
void write_escaped(Out& out, std::string_view text, bool quotes_too) {
  std::size_t run = 0;  // start of the pending run of bytes copied as they are
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    const std::size_t len = utf8_sequence(text, i, cp);
    const bool quote = quotes_too && (cp == '"' || cp == '\\');
    if (len != 0 && !quote && !detail::is_control(cp)) {
      i += len;
      continue;
    }
    out.append(text.substr(run, i - run));
    if (len == 0) {
      out.append("\xEF\xBF\xBD");
      i += 1;
    } else {
      detail::append_escape(out, cp);
      i += len;
    }
    run = i;
  }
  out.append(text.substr(run));
}

struct PaddedPart {
  int value;
  int width;
  std::string_view after;
};

// Zero-padded numbers with their separators, as in time stamps and file names.
template <class Out>
void write_padded(Out& out, std::initializer_list<PaddedPart> parts) {
  for (const PaddedPart& part : parts) {
    detail::append_padded(out, part.value, part.width);
    out.append(part.after);
  }
}

// RFC 3339 in UTC with microseconds: 2026-12-14T10:11:12.123456Z
template <class Out>
void write_timestamp(Out& out, std::int64_t unix_micros) {
  const UtcTime t = utc_from_micros(unix_micros);
  write_padded(out, {{t.year, 4, "-"}, {t.month, 2, "-"}, {t.day, 2, "T"}, {t.hour, 2, ":"},
                     {t.minute, 2, ":"}, {t.second, 2, "."}, {t.micros, 6, "Z"}});
}

inline std::string_view level_label(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return " WARN";
    case Level::Info: return " INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "?????";
}

inline std::string_view level_colour(Level level) {
  switch (level) {
    case Level::Error: return "\x1b[31m";
    case Level::Warn: return "\x1b[33m";
    case Level::Info: return "\x1b[32m";
    case Level::Debug: return "\x1b[34m";
    case Level::Trace: return "\x1b[35m";
  }
  return "";
}

template <class Out>
void write_field_value(Out& out, const FieldValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    out.append("\"");
    write_escaped(out, *text, true);
    out.append("\"");
  } else if (const auto* flag = std::get_if<bool>(&value)) {
    out.append(*flag ? "true" : "false");
  } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
    detail::append_number(out, *i);
  } else if (const auto* u = std::get_if<std::uint64_t>(&value)) {
    detail::append_number(out, *u);
  } else if (const auto* d = std::get_if<double>(&value)) {
    detail::append_number(out, *d);
  }
}

// One whole line including its terminating newline.
template <class Out>
void write_line(Out& out, const LineParts& line, bool colour) {
  constexpr std::string_view kDim = "\x1b[2m", kReset = "\x1b[0m";
  if (colour) out.append(kDim);
  write_timestamp(out, line.unix_micros);
  if (colour) out.append(kReset);
  out.append(" ");
  if (colour) out.append(level_colour(line.level));
  out.append(level_label(line.level));
  if (colour) out.append(kReset);
  out.append(" ");
  if (colour) out.append(kDim);
  out.append(line.target);
  out.append(":");
  if (colour) out.append(kReset);
  out.append(" ");
  write_escaped(out, line.message, false);
  for (const Field& field : line.fields) {
    out.append(" ");
    out.append(field.name);
    out.append("=");
    write_field_value(out, field.value);
  }
  out.append("\n");
}

}  // namespace vandorelle::logging
