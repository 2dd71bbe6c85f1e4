/*
 * Plays a fixed list of steps to one TCP client on a thread of its own. The constructor listens on
 * the loopback and starts the thread, which accepts one connection, does the TLS handshake if a
 * certificate was given, and runs the steps in order. Socket bytes collect in pending_, from which
 * lines and raw blocks are cut. The mutex guards the recorded lines and mismatches. The accessors
 * for these join the thread first, so the client should be gone before a test calls them, or they
 * block until the script or an idle limit ends it.
 */
#include "providers/imap/client/tests/support/fake_imap_server.hpp"

#include <arpa/inet.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace vandorelle::testing {
namespace {

// A client that never closes must not hang the test run for good.
constexpr int kIdleLimitMs = 15000;

std::string with_tag(std::string text, const std::string& tag) {
  // The search resumes after the inserted tag, so a tag that itself held "{tag}" could not loop
  // forever. With tag "A1", "{tag} OK" becomes "A1 OK".
  for (auto at = text.find("{tag}"); at != std::string::npos; at = text.find("{tag}", at + tag.size())) {
    text.replace(at, 5, tag);
  }
  return text;
}

}  // namespace

std::vector<FakeImapServer::Step> FakeImapServer::logged_in(std::vector<Step> then) {
  // The login is compared character by character, so the client must send both arguments in
  // quotes.
  std::vector<Step> script = {send("* OK fake server ready\r\n"), expect(R"(LOGIN "user" "secret")"),
                              send("{tag} OK logged in\r\n")};
  script.insert(script.end(), then.begin(), then.end());
  return script;
}

FakeImapServer::FakeImapServer(std::vector<Step> script, std::optional<TestCertificate> tls) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is zero, so bind lets the system pick a free one and getsockname reads it
  // back.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(listener_, 1) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("fake IMAP server: cannot listen on the loopback");
  }
  port_ = ntohs(addr.sin_port);
  // The socket already listens, so a client may connect as soon as the constructor returns.
  // Starting the thread in the body also means that members declared after thread_ are initialised
  // before it uses them.
  thread_ = std::thread([this, script = std::move(script), tls = std::move(tls)] { serve(script, tls); });
}

FakeImapServer::~FakeImapServer() {
  // Wakes a thread still waiting for a client that never came. The descriptor is closed only after
  // the join, so the thread can't use a number that has been reused.
  shutdown(listener_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

core::model::ImapConfig FakeImapServer::config() const {
  return {"127.0.0.1", port_, core::model::ConnectionSecurity::None, "user"};
}

void FakeImapServer::serve(std::vector<Step> script, std::optional<TestCertificate> tls) {
  pollfd p{listener_, POLLIN, 0};
  if (poll(&p, 1, kIdleLimitMs) <= 0) return;
  fd_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd_ < 0) return;
  // After a failed handshake no step runs, so nothing is recorded as received or mismatched.
  if (!tls || start_tls(fd_, *tls)) play(script);
  if (ssl_) SSL_free(ssl_);
  ::close(fd_);
}

bool FakeImapServer::start_tls(int fd, const TestCertificate& tls) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  BIO* cert_bio = BIO_new_mem_buf(tls.cert_pem.data(), static_cast<int>(tls.cert_pem.size()));
  BIO* key_bio = BIO_new_mem_buf(tls.key_pem.data(), static_cast<int>(tls.key_pem.size()));
  X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, key);
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(cert_bio);
  BIO_free(key_bio);
  ssl_ = SSL_new(ctx);
  SSL_CTX_free(ctx);  // the connection keeps its own reference
  SSL_set_fd(ssl_, fd);
  // poll can't limit a wait inside OpenSSL for the rest of a record, so the socket gets the same
  // limit of 15 seconds.
  const timeval limit{kIdleLimitMs / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return SSL_accept(ssl_) == 1;
}

bool FakeImapServer::read_more() {
  // Bytes OpenSSL has already decrypted no longer make the socket readable, so polling for them
  // could wait out the whole limit.
  if (!ssl_ || SSL_pending(ssl_) == 0) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, kIdleLimitMs) <= 0) return false;
  }
  char buf[4096];
  const int n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : static_cast<int>(::recv(fd_, buf, sizeof buf, 0));
  if (n <= 0) return false;
  pending_.append(buf, static_cast<std::size_t>(n));
  return true;
}

void FakeImapServer::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // Either call may take only part of the data, so the loop sends the remainder. MSG_NOSIGNAL
    // turns a write to a closed plain connection into an error instead of a SIGPIPE.
    const int n = ssl_ ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                       : static_cast<int>(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool FakeImapServer::read_line(std::string& line, std::string* tag) {
  while (pending_.find('\n') == std::string::npos) {
    if (!read_more()) return false;
  }
  const auto nl = pending_.find('\n');
  // Accepts both CR LF and a bare LF. "a1 NOOP\r\n" has its LF at 8 and gives "a1 NOOP", which
  // with `tag` splits into "a1" and "NOOP".
  line = pending_.substr(0, nl > 0 && pending_[nl - 1] == '\r' ? nl - 1 : nl);
  pending_.erase(0, nl + 1);
  if (tag) {
    const auto sp = line.find(' ');
    *tag = line.substr(0, sp);
    line = sp == std::string::npos ? std::string() : line.substr(sp + 1);
  }
  std::lock_guard lock(mutex_);
  received_.push_back(line);
  return true;
}

void FakeImapServer::note_mismatch(std::string text) {
  std::lock_guard lock(mutex_);
  mismatches_.push_back(std::move(text));
}

void FakeImapServer::drain() {
  std::string line;
  std::string tag;
  while (read_line(line, &tag)) {
  }
}

void FakeImapServer::play(const std::vector<Step>& script) {
  // Until a command arrives, "{tag}" becomes the "*" of an untagged response.
  std::string tag = "*";
  for (const auto& step : script) {
    switch (step.kind) {
      case Step::Kind::Send: write_all(with_tag(step.text, tag)); break;
      case Step::Kind::Expect:
      case Step::Kind::ExpectLine: {
        std::string line;
        const bool tagged = step.kind == Step::Kind::Expect;
        // An untagged line leaves the tag alone, so a reply sent after a SASL response still
        // answers the command that began the exchange.
        if (!read_line(line, tagged ? &tag : nullptr)) {
          note_mismatch("expected " + step.text + ", got nothing");
          return;
        }
        // The script goes on after a mismatch, so the client still gets its replies and the test
        // fails on the record instead of stalling.
        if (line != step.text) note_mismatch("expected " + step.text + ", got " + line);
        break;
      }
      case Step::Kind::ReadBytes: {
        // A client that leaves early gives a shorter entry. Bytes beyond the count stay in
        // pending_ for the next step.
        while (pending_.size() < step.count && read_more()) {
        }
        std::lock_guard lock(mutex_);
        received_.push_back(pending_.substr(0, step.count));
        pending_.erase(0, step.count);
        break;
      }
      case Step::Kind::Close: return;
      case Step::Kind::Hang: drain(); return;
      case Step::Kind::Pause: std::this_thread::sleep_for(std::chrono::milliseconds(step.count)); break;
    }
  }
  // Keeps the connection open and records later commands without answering them, until the client
  // closes or falls silent for the idle limit.
  drain();
}

std::vector<std::string> FakeImapServer::received() {
  // The joinable check lets a test call both accessors, in either order.
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::string> FakeImapServer::mismatches() {
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return mismatches_;
}

}  // namespace vandorelle::testing
