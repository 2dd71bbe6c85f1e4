#include "tls/failure_text.hpp"

#include <openssl/x509_vfy.h>

#include <fmt/core.h>

namespace vandorelle::tls {
namespace {

int watch_index() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

void on_info(const SSL* ssl, int where, int value) {
  if ((where & SSL_CB_ALERT) == 0 || (value & 0xff) != SSL_AD_PROTOCOL_VERSION) return;
  auto* watch = static_cast<bool*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), watch_index()));
  if (watch) *watch = true;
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

void VersionAlertWatch::attach(SSL_CTX* ctx) {
  SSL_CTX_set_ex_data(ctx, watch_index(), &seen_);
  SSL_CTX_set_info_callback(ctx, on_info);
}

}  // namespace vandorelle::tls
