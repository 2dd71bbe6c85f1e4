#include "mailer/smtp_replies.hpp"

#include <algorithm>
#include <iterator>

#include "core/text.hpp"

namespace vandorelle::mailer {
namespace {

std::string printable(std::string_view line) {
  std::string out;
  std::ranges::copy_if(line, std::back_inserter(out),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F; });
  return out;
}

// "AUTH PLAIN LOGIN" and the old "AUTH=PLAIN" form.
bool is_auth_keyword(std::string_view text) {
  auto lower = core::text::ascii_lower(text.substr(0, 5));
  return lower == "auth " || lower == "auth=" || core::text::ascii_lower(text) == "auth";
}

}  // namespace

bool SmtpReplyWatch::on_line(std::string_view raw) {
  auto line = printable(raw);
  if (line.size() < 4) return true;
  auto code = std::string_view(line).substr(0, 3);
  bool final_line = line[3] != '-';
  // A refused EHLO is left to curl, which falls back to HELO.
  if (final_line && (code[0] == '4' || code[0] == '5') && !expecting_ehlo_) {
    refusal_ = line;
    return false;
  }
  if (code == "220" && final_line) {
    expecting_ehlo_ = true;  // greeting, or ready for TLS: an EHLO comes next
    saw_auth_ = false;
    return true;
  }
  if (!expecting_ehlo_ || code != "250") return true;
  saw_auth_ = saw_auth_ || is_auth_keyword(std::string_view(line).substr(4));
  if (!final_line) return true;
  expecting_ehlo_ = false;
  if (++ehlo_replies_ == 1 && upgrade_first_) return true;
  missing_auth_ = !saw_auth_;
  return !missing_auth_;
}

}  // namespace vandorelle::mailer
