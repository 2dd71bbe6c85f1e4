/*
 * Adds one rule to a context's chain check: a leaf that passed must also carry a DNS or IP entry
 * in subjectAltName, or it ends as a hostname mismatch.
 */
#include "tls/alt_names.hpp"

#include <openssl/x509v3.h>

namespace vandorelle::tls {
namespace {

bool names_a_host(X509* cert) {
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  bool found = false;
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names) && !found; ++i) {
    const int type = sk_GENERAL_NAME_value(names, i)->type;
    found = type == GEN_DNS || type == GEN_IPADD;
  }
  GENERAL_NAMES_free(names);
  return found;
}

int check_leaf(int preverified, X509_STORE_CTX* store) {
  // Depth 0 is the server's own certificate; earlier failures and issuers keep their result.
  if (!preverified || X509_STORE_CTX_get_error_depth(store) != 0) return preverified;
  if (names_a_host(X509_STORE_CTX_get_current_cert(store))) return 1;
  X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
  return 0;
}

}  // namespace

// SSL_CTX_set_verify replaces mode and callback together, so the current mode is passed back in.
void require_alt_names(SSL_CTX* ctx) { SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx), check_leaf); }

}  // namespace vandorelle::tls
