#pragma once
// The TLS checks and failure words of the two libcurl clients (HTTPS and
// SMTP), so that they name a refused server as the TLS stream does.
// Header-only: the TLS library itself does not use libcurl.

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <string>

#include "tls/alt_names.hpp"
#include "tls/failure_text.hpp"

namespace vandorelle::tls::curl_checks {

inline CURLcode on_ssl_context(CURL*, void* ssl_ctx, void* watch) {
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  require_alt_names(ctx);
  static_cast<HandshakeWatch*>(watch)->attach(ctx);
  return CURLE_OK;
}

// Every TLS connection of the transfer (redirects too): host names from
// subjectAltName only, and the watch. The watch must outlive the transfer.
inline void install(CURL* easy, HandshakeWatch& watch) {
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &on_ssl_context);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &watch);
}

// The certificate check's result; libcurl's own name check leaves it at
// success (or unspecified) when only the name did not match.
inline long verify_result(CURL* easy) {
  long result = X509_V_OK;
  curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &result);
  return result == X509_V_OK || result == X509_V_ERR_UNSPECIFIED ? X509_V_ERR_HOSTNAME_MISMATCH : result;
}

// libcurl's text for a failed transfer, after words when TLS refused the server.
inline std::string failure_text(CURL* easy, CURLcode code, std::string detail, const HandshakeWatch& watch) {
  if (code == CURLE_PEER_FAILED_VERIFICATION) return readable(certificate_failure(verify_result(easy)), detail);
  if (code == CURLE_SSL_CONNECT_ERROR) {
    if (auto words = watch.words()) return readable(*words, detail);
  }
  return detail;
}

}  // namespace vandorelle::tls::curl_checks
