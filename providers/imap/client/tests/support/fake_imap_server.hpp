#pragma once
// A loopback IMAP server that plays a script of lines to one client, for the
// server behaviour a real mail server won't show (no greeting, drops, odd but
// legal replies, silence). It records every line the client sent. With a
// certificate it speaks implicit TLS.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/model.hpp"
#include "providers/imap/client/tests/support/test_certificate.hpp"

typedef struct ssl_st SSL;

namespace vandorelle::testing {

class FakeImapServer {
 public:
  struct Step {
    enum class Kind { Send, Expect, ExpectLine, ReadBytes, Close, Hang, Pause };
    Kind kind;
    std::string text;
    std::size_t count = 0;
  };
  // Writes `text`; "{tag}" in it stands for the tag of the last line received.
  static Step send(std::string text) { return {Step::Kind::Send, std::move(text)}; }
  // Reads one line and notes a mismatch unless its text after the tag is `command`.
  static Step expect(std::string command) { return {Step::Kind::Expect, std::move(command)}; }
  // Reads one untagged line (a SASL response) and notes a mismatch unless it is `line`.
  static Step expect_line(std::string line) { return {Step::Kind::ExpectLine, std::move(line)}; }
  // Reads `n` raw bytes (a literal), recorded as one entry.
  static Step read_bytes(std::size_t n) { return {Step::Kind::ReadBytes, {}, n}; }
  // Closes the connection at once.
  static Step close() { return {Step::Kind::Close, {}}; }
  // Says nothing more and waits until the client goes away.
  static Step hang() { return {Step::Kind::Hang, {}}; }
  // Neither reads nor writes for `ms` milliseconds (a slow or stuck server).
  static Step pause(std::size_t ms) { return {Step::Kind::Pause, {}, ms}; }

  // The greeting and a password login of "user" with "secret".
  static std::vector<Step> logged_in(std::vector<Step> then);

  explicit FakeImapServer(std::vector<Step> script, std::optional<TestCertificate> tls = std::nullopt);
  ~FakeImapServer();
  FakeImapServer(const FakeImapServer&) = delete;
  FakeImapServer& operator=(const FakeImapServer&) = delete;

  std::uint16_t port() const { return port_; }
  // Plain-TCP settings for this server, user "user".
  core::model::ImapConfig config() const;

  // After the client has gone: every line it sent (without CR LF, commands
  // without their tags), in order, including lines sent after the script ended.
  std::vector<std::string> received();
  // Expect steps whose line differed, as "expected X, got Y".
  std::vector<std::string> mismatches();

 private:
  void serve(std::vector<Step> script, std::optional<TestCertificate> tls);
  bool start_tls(int fd, const TestCertificate& tls);
  void play(const std::vector<Step>& script);
  // Reads one line; with `tag`, splits the tag off into it.
  bool read_line(std::string& line, std::string* tag);
  bool read_more();
  void write_all(std::string_view bytes);
  void note_mismatch(std::string text);
  void drain();

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> received_;
  std::vector<std::string> mismatches_;
  int fd_ = -1;
  SSL* ssl_ = nullptr;
  std::string pending_;  // bytes read past the last line
};

}  // namespace vandorelle::testing
