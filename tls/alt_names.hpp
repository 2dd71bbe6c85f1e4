#pragma once
// Server names come from the certificate's subjectAltName only, as browsers
// take them: a certificate that names its host only in the subject's common
// name is refused.

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace vandorelle::tls {

// The host flags for OpenSSL's own name check (SSL_set_hostflags).
inline constexpr unsigned kHostFlags = X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT;

// For libcurl's OpenSSL contexts. libcurl checks the name itself and ignores
// the verify parameters' host flags; it falls back to the common name only
// when the certificate carries no DNS or IP entry in subjectAltName. So a
// server certificate without one fails the chain check here, as a hostname
// mismatch, and libcurl's own check then only ever sees subjectAltName.
void require_alt_names(SSL_CTX* ctx);

}  // namespace vandorelle::tls
