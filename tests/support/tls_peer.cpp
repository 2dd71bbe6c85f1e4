/*
 * Makes throwaway P-256 certificates and runs a small server on the loopback for testing TLS
 * clients. TestCa keeps its certificate and key as PEM text and reads them back for each
 * certificate it issues. TlsPeer loads one such identity and serves connections one after another
 * on its own thread, until the destructor raises the stop flag and joins it. The two case
 * functions supply ready-made certificates and server settings for tests to loop over.
 */
#include "tests/support/tls_peer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

#include "tls/failure_text.hpp"

namespace vandorelle::testing {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

// The data pointer leads into memory owned by the BIO, so the text is copied out before the BIO is
// freed. The untyped writer lets certificates and keys share this code.
std::string pem_of(int (*write)(BIO*, void*), void* object) {
  BIO* bio = BIO_new(BIO_s_mem());
  write(bio, object);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

// The key is written without a cipher, so reading it back needs no passphrase.
TlsIdentity identity_of(X509* cert, EVP_PKEY* key) {
  return {pem_of([](BIO* b, void* c) { return PEM_write_bio_X509(b, static_cast<X509*>(c)); }, cert),
          pem_of([](BIO* b, void* k) {
            return PEM_write_bio_PrivateKey(b, static_cast<EVP_PKEY*>(k), nullptr, nullptr, 0, nullptr, nullptr);
          }, key)};
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Values such as "hash" and "keyid:always" are computed from the certificates given here, not
  // taken from the text.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) throw std::runtime_error("bad certificate extension " + value);
  // The certificate takes a copy, so the extension is still ours to free.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `key` named `request.common_name`; issued by `issuer` (signed
// with `issuer_key`), or by itself when `issuer` is null.
Cert make_certificate(const CertificateRequest& request, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, bool ca) {
  // Shared by all authorities in the process, so no two certificates get the same serial number.
  static std::atomic<long> serial = 1;
  Cert cert(X509_new(), X509_free);
  // Versions count from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // The request counts in hours from now, so -24 ends the validity 86400 seconds ago.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), request.valid_from * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), request.valid_until * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  const auto* common_name = reinterpret_cast<const unsigned char*>(request.common_name.c_str());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, common_name, -1, -1, 0);
  // A self-issued certificate takes its issuer name from its own subject, which must therefore be
  // filled in by now.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  add_extension(cert.get(), signer, NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  // Needs the public key set above, and has to precede the authority identifier: when a
  // certificate is its own signer, that one is read from this extension.
  add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  if (ca) add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  if (!ca) add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  if (request.alt_names) add_extension(cert.get(), signer, NID_subject_alt_name, *request.alt_names);
  // Signing comes last because the signature covers everything set before it.
  X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256());
  return cert;
}

template <typename T, typename F>
std::unique_ptr<T, void (*)(T*)> read_pem(const std::string& pem, F read, void (*free)(T*)) {
  // The BIO reads from `pem` without copying it. It is freed before the check below, so the
  // exception does not leak it.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  T* object = read(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!object) throw std::runtime_error("unreadable PEM");
  return {object, free};
}

}  // namespace

TestCa::TestCa() {
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Cert cert = make_certificate({.common_name = "Vandorelle test CA", .alt_names = std::nullopt}, key.get(), nullptr,
                               nullptr, true);
  ca_ = identity_of(cert.get(), key.get());
}

TlsIdentity TestCa::issue(const CertificateRequest& request) const {
  auto ca_cert = read_pem<X509>(ca_.cert_pem, PEM_read_bio_X509, X509_free);
  auto ca_key = read_pem<EVP_PKEY>(ca_.key_pem, PEM_read_bio_PrivateKey, EVP_PKEY_free);
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Cert cert = make_certificate(request, key.get(), ca_cert.get(), ca_key.get(), false);
  return identity_of(cert.get(), key.get());
}

TlsIdentity TestCa::self_signed(const CertificateRequest& request) {
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Cert cert = make_certificate(request, key.get(), nullptr, nullptr, false);
  return identity_of(cert.get(), key.get());
}

// The last case builds a second authority with the same name but another key, so the name alone
// cannot tell the two apart. The expired certificate's validity ended 24 hours ago.
std::vector<CertificateCase> certificate_cases(const TestCa& trusted) {
  return {
      {"name in subjectAltName", trusted.issue({}), "localhost"},
      {"address in subjectAltName", trusted.issue({}), "127.0.0.1"},
      {"name only in the common name", trusted.issue({.common_name = "localhost", .alt_names = std::nullopt}),
       "localhost"},
      {"address only in the common name", trusted.issue({.common_name = "127.0.0.1", .alt_names = std::nullopt}),
       "127.0.0.1"},
      {"another host", trusted.issue({.alt_names = "DNS:other.example"}), "localhost"},
      {"expired", trusted.issue({.valid_from = -48, .valid_until = -24}), "localhost"},
      {"self-signed", TestCa::self_signed({}), "localhost"},
      {"from an unknown authority", TestCa().issue({}), "localhost"},
  };
}

// The plain-text server greets at once, and the client takes the greeting for a TLS record, hence
// the complaint about a version number.
std::vector<RefusalCase> refusal_cases(const std::string& tls_reply, const std::string& plain_reply) {
  return {
      {{.reply = tls_reply, .only_tls_1_1 = true}, tls::kOutdatedVersion, "protocol version"},
      {{.reply = plain_reply, .plain_text = true}, tls::kNotTls, "wrong version number"},
  };
}

TlsPeer::TlsPeer(const TlsIdentity& identity, Options options)
    : reply_(std::move(options.reply)), plain_text_(options.plain_text) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  ctx_ = ctx;
  auto cert = read_pem<X509>(identity.cert_pem, PEM_read_bio_X509, X509_free);
  auto key = read_pem<EVP_PKEY>(identity.key_pem, PEM_read_bio_PrivateKey, EVP_PKEY_free);
  if (SSL_CTX_use_certificate(ctx, cert.get()) != 1 || SSL_CTX_use_PrivateKey(ctx, key.get()) != 1) {
    throw std::runtime_error("unusable test identity");
  }
  // Newer OpenSSL releases allow these old protocols only at security level 0, so the version
  // range alone would not be enough. The range admits TLS 1.0 as well as 1.1.
  if (options.only_tls_1_1) {
    SSL_CTX_set_security_level(ctx, 0);
    SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
    SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION);
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, so the system picks a free one, and getsockname() reads it back into the
  // same structure.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("could not listen on the loopback");
  }
  port_ = ntohs(address.sin_port);
  // Started last, because the thread uses the context and the listener. The socket is already
  // listening, so clients can connect as soon as the constructor returns.
  thread_ = std::thread([this] { serve(); });
}

TlsPeer::~TlsPeer() {
  stop_ = true;
  // The thread must be gone before the listener and context it uses are released. An idle server
  // notices the flag within about 20 ms; an open connection is finished first.
  thread_.join();
  ::close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

void TlsPeer::serve() {
  // A client that hangs up early must not end the test process.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // The mask applies to this thread alone. SSL_write() has no counterpart to the MSG_NOSIGNAL that
  // serve_plain() uses.
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  while (!stop_) {
    pollfd ready{listener_, POLLIN, 0};
    if (::poll(&ready, 1, 20) != 1) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Bounds each read to five seconds, so a silent client cannot hold up the thread, and with it
    // the destructor, forever.
    const timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (plain_text_) {
      serve_plain(fd);
    } else {
      serve_tls(fd);
    }
    ::close(fd);
  }
}

void TlsPeer::serve_tls(int fd) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  // A failed handshake is not an error here: the connection just ends uncounted, so completed_
  // tells whether a client accepted the certificate.
  if (SSL_accept(ssl) == 1) {
    ++completed_;
    if (!reply_.empty()) SSL_write(ssl, reply_.data(), static_cast<int>(reply_.size()));
    char buffer[4096];
    // Reads and discards until the client closes or the time limit strikes. The reply went out
    // first, without waiting for a request.
    while (SSL_read(ssl, buffer, sizeof buffer) > 0) {
    }
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
}

// Like a plain-text IMAP or SMTP service: greets without waiting, then takes
// whatever comes until the client gives up.
void TlsPeer::serve_plain(int fd) {
  (void)::send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
  char buffer[4096];
  while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
}

}  // namespace vandorelle::testing
