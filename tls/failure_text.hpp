#pragma once
// TLS failures in words a user can read, ahead of the library's own detail:
// an outdated protocol version, a port that does not speak TLS, and the
// usual certificate faults (expired, self-signed, untrusted, issued for
// another host). The TLS stream and both libcurl clients use these, so that
// one refusal reads the same whichever protocol met it.

#include <openssl/ssl.h>

#include <optional>
#include <string>
#include <string_view>

namespace vandorelle::tls {

inline constexpr std::string_view kOutdatedVersion =
    "the server offers only an outdated TLS version; connection refused for safety";
inline constexpr std::string_view kNotTls = "the server did not answer with TLS on this port";

// The words for a failed certificate check (an X509_V_ERR_* value).
std::string_view certificate_failure(long verify_result);

// "<words> (<detail>)".
std::string readable(std::string_view words, std::string_view detail);

// Watches the handshakes of the connections made from a context for what the
// library's error text leaves unsaid: a protocol_version alert (one side
// offered no version the other accepts; as we accept TLS 1.2 and 1.3, the
// server offers only older ones), and a first record from the server that is
// not a TLS record at all (a plain-text service on that port).
class HandshakeWatch {
 public:
  HandshakeWatch() = default;
  HandshakeWatch(const HandshakeWatch&) = delete;
  HandshakeWatch& operator=(const HandshakeWatch&) = delete;

  // The context must not be used after this watch is gone.
  void attach(SSL_CTX* ctx);
  // The words for what was seen, if anything.
  std::optional<std::string_view> words() const;

  void on_alert(int alert);
  void on_record_header(const unsigned char* header, std::size_t length);

 private:
  bool version_alert_ = false;
  bool first_record_seen_ = false;
  bool not_tls_ = false;
};

}  // namespace vandorelle::tls
