// The descriptions of completions and the debug form of texts inside them.

#include <gtest/gtest.h>

#include "providers/imap/client/client.hpp"

namespace vandorelle::providers::imap::client {
namespace {

// Flattens both outcomes of require_ok to one string, so a success and an error's description are
// compared the same way.
std::string described(ResponseStatus status, std::optional<ResponseCode> code, std::optional<std::string> text) {
  auto result = require_ok(StatusText{status, std::move(code), std::move(text)});
  return result ? "ok" : result.error().description();
}

TEST(RequireOk, DescribesEveryCompletionStatus) {
  EXPECT_EQ(described(ResponseStatus::Ok, std::nullopt, std::nullopt), "ok");
  EXPECT_EQ(described(ResponseStatus::No, ResponseCode{"TRYCREATE", ""}, "no \"such\" box"),
            R"(no response: code: Some("TRYCREATE"), info: Some("no \"such\" box"))");
  EXPECT_EQ(described(ResponseStatus::Bad, std::nullopt, "a\\b\tc"),
            R"(bad response: code: None, info: Some("a\\b\tc"))");
  // BYE and PREAUTH share the "io" form and name the status; the code appears as name and args
  // joined by a space.
  EXPECT_EQ(described(ResponseStatus::Bye, ResponseCode{"UIDNEXT", "5"}, std::nullopt),
            R"(io: status: Bye, code: Some("UIDNEXT 5"), information: None)");
  EXPECT_EQ(described(ResponseStatus::PreAuth, std::nullopt, "x"),
            R"(io: status: PreAuth, code: None, information: Some("x"))");
}

TEST(RequireOk, CapsTheServerTextAnErrorCarries) {
  const std::string huge(100 * 1024, 'x');
  // 100 * 1024 is the 102400 the note must give: the size before the cut.
  const std::string shown = '"' + std::string(300, 'x') + "\" (first 300 of 102400 bytes)";
  EXPECT_EQ(described(ResponseStatus::No, std::nullopt, huge), "no response: code: None, info: Some(" + shown + ")");
  EXPECT_EQ(described(ResponseStatus::Bad, ResponseCode{huge, ""}, "short"),
            "bad response: code: Some(" + shown + "), info: Some(\"short\")");
  EXPECT_EQ(described(ResponseStatus::Bye, std::nullopt, huge),
            "io: status: Bye, code: None, information: Some(" + shown + ")");
  // A cut never splits a UTF-8 character: byte 300 is the second half of an "é".
  std::string accents = "a";
  // 1 + 200 * 2 makes 401 bytes, and each "é" starts at an odd offset. Keeping 300 bytes would
  // split the one at offsets 299 and 300, so the cut falls back to 299.
  for (int i = 0; i < 200; ++i) accents += "\xc3\xa9";
  EXPECT_EQ(quoted_capped(accents), '"' + accents.substr(0, 299) + "\" (first 299 of 401 bytes)");
  EXPECT_EQ(capped(accents), accents.substr(0, 299) + " (first 299 of 401 bytes)");
  // Exactly 300 bytes are within the limit and get no note.
  EXPECT_EQ(capped(std::string(300, 'y')), std::string(300, 'y'));
}

TEST(DebugQuoted, EscapesControlCharacters) {
  // The length 5 is given because the string would otherwise end at its NUL byte.
  EXPECT_EQ(debug_quoted(std::string("\x01\r\n\x7f\0", 5)), R"("\u{1}\r\n\u{7f}\0")");
}

}  // namespace
}  // namespace vandorelle::providers::imap::client
