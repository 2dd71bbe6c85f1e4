#pragma once
// In-process TLS test peers: a throw-away certificate authority that issues
// server certificates with or without subjectAltName, expired or self-signed,
// and a loopback TLS server presenting one of them, optionally offering only
// an outdated protocol version, or a plain-text service on a port where TLS
// is expected.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <string>
#include <thread>
#include <vector>

namespace vandorelle::testing {

struct TlsIdentity {
  std::string cert_pem;
  std::string key_pem;
};

struct CertificateRequest {
  std::string common_name = "localhost";
  // In OpenSSL's notation; none: no subjectAltName extension at all.
  std::optional<std::string> alt_names = "DNS:localhost,IP:127.0.0.1";
  // Validity, in hours from now.
  long valid_from = -1;
  long valid_until = 24;
};

class TestCa {
 public:
  TestCa();
  // The CA certificate, to be used as the trust anchor.
  const std::string& pem() const { return ca_.cert_pem; }
  TlsIdentity issue(const CertificateRequest& request) const;
  // Signed by its own key, by no authority.
  static TlsIdentity self_signed(const CertificateRequest& request);

 private:
  TlsIdentity ca_;
};

// The server certificates for the usual checks of names and validity, each
// with the host a client asks for; `what` names the case.
struct CertificateCase {
  std::string what;
  TlsIdentity identity;
  std::string host;
};
std::vector<CertificateCase> certificate_cases(const TestCa& trusted);

// Accepts connections on 127.0.0.1 one at a time until destroyed. After a
// completed handshake it writes `reply`, then reads until the client closes.
class TlsPeer {
 public:
  struct Options {
    std::string reply{};
    bool only_tls_1_1 = false;  // offers TLS 1.0 and 1.1, nothing newer
    bool plain_text = false;    // no TLS at all: writes `reply` in clear at once
  };
  TlsPeer(const TlsIdentity& identity, Options options);
  explicit TlsPeer(const TlsIdentity& identity) : TlsPeer(identity, Options{}) {}
  ~TlsPeer();
  TlsPeer(const TlsPeer&) = delete;
  TlsPeer& operator=(const TlsPeer&) = delete;

  std::uint16_t port() const { return port_; }
  // Handshakes the server side saw complete: a client that refused the
  // certificate or the version never completes one.
  int completed_handshakes() const { return completed_; }

 private:
  void serve();
  void serve_tls(int fd);
  void serve_plain(int fd);

  void* ctx_ = nullptr;  // SSL_CTX
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::string reply_;
  bool plain_text_ = false;
  std::atomic<bool> stop_ = false;
  std::atomic<int> completed_ = 0;
  std::thread thread_;
};

// The servers a client refuses before any certificate is looked at, with the
// words it must name the refusal in and a piece of the library's detail that
// must follow them: one offering only TLS 1.1 (greeting with `tls_reply`
// after the handshake) and a plain-text service (sending `plain_reply`).
struct RefusalCase {
  TlsPeer::Options options;
  std::string_view words;
  std::string detail;
};
std::vector<RefusalCase> refusal_cases(const std::string& tls_reply, const std::string& plain_reply);

}  // namespace vandorelle::testing
