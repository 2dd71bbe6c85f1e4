/*
 * Puts TLS refusals into plain words from two sources. Certificate errors are mapped directly from
 * the verify result. For the rest, callbacks on the context find the watch stored in its ex data
 * and set flags on it, which words() reads once the attempt has failed.
 */
#include "tls/failure_text.hpp"

#include <openssl/x509_vfy.h>

#include <fmt/core.h>

namespace vandorelle::tls {
namespace {

int watch_index() {
  // One index serves every context; the static makes the allocation happen once, even with several
  // threads.
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

HandshakeWatch* watch_of(const SSL* ssl) {
  return static_cast<HandshakeWatch*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), watch_index()));
}

void on_info(const SSL* ssl, int where, int value) {
  if ((where & SSL_CB_ALERT) == 0) return;
  // For an alert, the level sits in the high byte and the description in the low one: 0x0246 is
  // fatal (2) and protocol_version (70), so the mask leaves 70.
  if (auto* watch = watch_of(ssl)) watch->on_alert(value & 0xff);
}

void on_message(int write_p, int, int content_type, const void* buf, std::size_t len, SSL* ssl, void*) {
  // Only received record headers matter; what we send says nothing about the server.
  if (write_p != 0 || content_type != SSL3_RT_HEADER) return;
  if (auto* watch = watch_of(ssl)) watch->on_record_header(static_cast<const unsigned char*>(buf), len);
}

}  // namespace

std::string_view certificate_failure(long verify_result) {
  switch (verify_result) {
    case X509_V_ERR_CERT_HAS_EXPIRED: return "the server's certificate has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID: return "the server's certificate is not valid yet";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN: return "the server's certificate is self-signed";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED: return "the server's certificate is not issued by a trusted authority";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return "the server's certificate is not valid for this server's name";
    default: return "the server's certificate could not be verified";
  }
}

std::string readable(std::string_view words, std::string_view detail) { return fmt::format("{} ({})", words, detail); }

void HandshakeWatch::attach(SSL_CTX* ctx) {
  SSL_CTX_set_ex_data(ctx, watch_index(), this);
  SSL_CTX_set_info_callback(ctx, on_info);
  SSL_CTX_set_msg_callback(ctx, on_message);
}

std::optional<std::string_view> HandshakeWatch::words() const {
  // A port without TLS is named first, as a version complaint would mean little there.
  if (not_tls_) return kNotTls;
  if (version_alert_) return kOutdatedVersion;
  return std::nullopt;
}

void HandshakeWatch::on_alert(int alert) {
  if (alert == SSL_AD_PROTOCOL_VERSION) version_alert_ = true;
}

// A TLS record starts with a content type (change_cipher_spec 20 to
// heartbeat 24) and the major version 3; the first bytes of a plain-text
// greeting or error page are neither.
void HandshakeWatch::on_record_header(const unsigned char* header, std::size_t length) {
  // Only the opening record decides. A greeting such as "* OK" starts with byte 42, above 24, and
  // is flagged; a handshake record starts with 22 and 3 and is not.
  if (first_record_seen_) return;
  first_record_seen_ = true;
  not_tls_ = length < 2 || header[0] < SSL3_RT_CHANGE_CIPHER_SPEC || header[0] > 24 || header[1] != SSL3_VERSION_MAJOR;
}

}  // namespace vandorelle::tls
