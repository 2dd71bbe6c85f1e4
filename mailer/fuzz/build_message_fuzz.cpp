// Arbitrary sender, recipient, name, subject and body text through the
// message builder, and arbitrary server lines through the reply watch. The
// built message must be all ASCII and never gain a header line from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mailer/builder.hpp"
#include "mailer/smtp_replies.hpp"

namespace {

// Fields separated by NUL bytes; missing ones are empty.
std::vector<std::string> fields(std::string_view data, std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) {
    auto end = data.find('\0');
    out.emplace_back(data.substr(0, end));
    data = end == std::string_view::npos ? std::string_view{} : data.substr(end + 1);
  }
  return out;
}

void check_headers(const std::string& raw) {
  auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos) std::abort();
  std::string_view head(raw.data(), end);
  for (char c : raw) {
    if (static_cast<unsigned char>(c) >= 0x80) std::abort();
  }
  // Every header line starts with a known name or is a folded continuation.
  static constexpr std::string_view kNames[] = {"From:", "Subject:", "Date:", "To:", "Cc:", "In-Reply-To:",
                                                "References:", "Message-ID:", "MIME-Version:", "Content-Type:",
                                                "Content-Transfer-Encoding:"};
  while (!head.empty()) {
    auto line = head.substr(0, head.find("\r\n"));
    bool known = line.starts_with(' ');
    for (auto name : kNames) known = known || line.starts_with(name);
    if (!known) std::abort();
    head.remove_prefix(std::min(head.size(), line.size() + 2));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto f = fields(input, 6);
  auto m = vandorelle::mailer::OutgoingMessage::create({f[0], f[1]}, {{f[2], std::nullopt}}, f[3], f[4]);
  m.references = {f[5]};
  if (auto built = vandorelle::mailer::build_message(m)) check_headers(built->to_string());

  vandorelle::mailer::SmtpReplyWatch watch(!f[5].empty());
  std::string_view lines = input;
  while (!lines.empty()) {
    auto end = lines.find('\n');
    if (!watch.on_line(lines.substr(0, end))) break;
    lines = end == std::string_view::npos ? std::string_view{} : lines.substr(end + 1);
  }
  return 0;
}
