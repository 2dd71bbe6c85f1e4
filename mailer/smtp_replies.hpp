#pragma once
// Watches the server's replies during an SMTP exchange driven by libcurl.
// It stops the exchange where curl would go on: at an EHLO reply that offers
// no AUTH (curl would skip the login) and at a refusal (curl would still say
// QUIT), and keeps the refusing reply for the error text.

#include <string>
#include <string_view>

namespace vandorelle::mailer {

class SmtpReplyWatch {
 public:
  // `upgrade_first`: the first EHLO reply precedes STARTTLS, so AUTH is
  // looked for only in the one that follows the upgrade.
  explicit SmtpReplyWatch(bool upgrade_first) : upgrade_first_(upgrade_first) {}

  // Feeds one reply line (with or without its CRLF). False when the
  // exchange must stop.
  bool on_line(std::string_view line);

  bool missing_auth() const { return missing_auth_; }
  // The 4xx/5xx reply that stopped the exchange, control characters
  // removed; empty when there was none.
  const std::string& refusal() const { return refusal_; }

 private:
  bool upgrade_first_;
  bool expecting_ehlo_ = false;
  bool saw_auth_ = false;
  int ehlo_replies_ = 0;
  bool missing_auth_ = false;
  std::string refusal_;
};

}  // namespace vandorelle::mailer
