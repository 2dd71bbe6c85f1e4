#pragma once
// TLS failures in words a user can read, ahead of the library's own detail:
// an outdated protocol version, and the usual certificate faults (expired,
// self-signed, untrusted, issued for another host).

#include <openssl/ssl.h>

#include <string>
#include <string_view>

namespace vandorelle::tls {

inline constexpr std::string_view kOutdatedVersion =
    "the server offers only an outdated TLS version; connection refused for safety";

// The words for a failed certificate check (an X509_V_ERR_* value).
std::string_view certificate_failure(long verify_result);

// "<words> (<detail>)".
std::string readable(std::string_view words, std::string_view detail);

// Notes whether a handshake of a connection made from the context sent or
// received a protocol_version alert: one side offered no version the other
// accepts, and as we accept TLS 1.2 and 1.3, the server offers only older ones.
class VersionAlertWatch {
 public:
  VersionAlertWatch() = default;
  VersionAlertWatch(const VersionAlertWatch&) = delete;
  VersionAlertWatch& operator=(const VersionAlertWatch&) = delete;

  // The context must not be used after this watch is gone.
  void attach(SSL_CTX* ctx);
  bool seen() const { return seen_; }

 private:
  bool seen_ = false;
};

}  // namespace vandorelle::tls
