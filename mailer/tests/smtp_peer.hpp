#pragma once
// Runs tests/support/smtp_fake.py: a scripted SMTP server on the loopback
// for the server behaviours the real bridge cannot show.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vandorelle::mailer::testing {

class FakeSmtpServer {
 public:
  struct Options {
    std::vector<std::string> extensions;  // EHLO lines after the greeting line
    bool implicit_tls = false;            // TLS from the first byte
  };
  // TLS uses the test mail server's certificate ($VANDORELLE_TEST_MAIL_DIR/tls).
  explicit FakeSmtpServer(const Options& options);
  ~FakeSmtpServer();
  FakeSmtpServer(const FakeSmtpServer&) = delete;
  FakeSmtpServer& operator=(const FakeSmtpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // The transcript: "C: " client lines, "S: " replies, "D: " message data.
  std::string transcript() const;

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  std::string log_path_;
};

}  // namespace vandorelle::mailer::testing
