/*
 * Turns a connected TCP stream into a verified TLS client stream. handshake() builds a context,
 * moves it and the TCP stream into a TlsStream, and calls bind() before run_handshake(), since the
 * descriptor and the expected name must be in place when SSL_connect starts. Handshake, read and
 * write share one loop: try the OpenSSL call, and if it did not complete, let wait_for() either
 * wait for the socket so the call can be repeated, or return the failure as text. Those texts draw
 * on OpenSSL's per-thread error queue, so stale entries are cleared along the way.
 */
#include "tls/tls_stream.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "tls/alt_names.hpp"
#include "tls/anchors.hpp"
#include "tls/failure_text.hpp"

namespace vandorelle::tls {
namespace {

struct SslCtxFree {
  void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
};
struct SslFree {
  void operator()(SSL* p) const { SSL_free(p); }
};
using CtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;
using SslPtr = std::unique_ptr<SSL, SslFree>;

// Reports the oldest queued error and drops the rest, so that leftovers are not blamed for a later
// failure. The fallback is used when the queue is empty.
std::string openssl_error_text(std::string_view fallback) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string(fallback);
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

// Succeeds if the store accepted at least one certificate: an entry without a certificate, or one
// the store rejects, is skipped rather than failing the whole load.
bool load_anchors(X509_STORE* store) {
  const std::string pem = anchors_pem();
  // The BIO reads straight from the string's memory without copying it, so pem has to stay alive
  // and unchanged until the parse is done.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return false;
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!infos) return false;
  int added = 0;
  for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
    X509_INFO* info = sk_X509_INFO_value(infos, i);
    if (info->x509 && X509_STORE_add_cert(store, info->x509) == 1) ++added;
  }
  // The store holds its own reference to each certificate it accepted, so freeing the list does
  // not take them away.
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  // A skipped entry, or the end of the PEM text, can leave errors queued even though loading
  // succeeded.
  ERR_clear_error();
  return added > 0;
}

StreamResult<CtxPtr> make_context() {
  CtxPtr ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) return std::unexpected(StreamError{openssl_error_text("could not create TLS context")});
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx.get(), TLS1_3_VERSION);
  // A peer that drops the connection mid-stream reads as end of stream; the
  // protocol above detects the missing completion itself.
  SSL_CTX_set_options(ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_TICKET);
  SSL_CTX_set_session_cache_mode(ctx.get(), SSL_SESS_CACHE_OFF);
  // With partial writes on, SSL_write_ex may succeed after sending only part of the data, so a
  // caller has to advance by the returned count.
  SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  if (!load_anchors(SSL_CTX_get_cert_store(ctx.get()))) {
    return std::unexpected(StreamError{"no usable trust anchors"});
  }
  return ctx;
}

// A DNS name needs two calls: one sets the name sent to the server, the other the name its
// certificate must match. An IP address is only matched, because SNI does not carry addresses.
bool bind_name(SSL* ssl, const ServerName& name) {
  SSL_set_hostflags(ssl, kHostFlags);
  if (name.kind == ServerName::Kind::Ip) {
    return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.text.c_str()) == 1;
  }
  return SSL_set_tlsext_host_name(ssl, name.text.c_str()) == 1 && SSL_set1_host(ssl, name.text.c_str()) == 1;
}

// OpenSSL writes to the socket with write(2), which raises SIGPIPE when the
// peer has gone. Blocks it on this thread meanwhile and swallows the one the
// call caused, so a dropped connection is an error value, not a dead process.
class SigpipeGuard {
 public:
  // Whether SIGPIPE was pending is sampled before it is blocked, so the destructor can leave alone
  // a signal that was there before the guarded call.
  SigpipeGuard() {
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &old_);
  }
  ~SigpipeGuard() {
    if (!was_pending_) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec zero{0, 0};
      const int saved = errno;
      // The zero time-out makes this a poll that ends once no SIGPIPE is left. It has to run
      // before the old mask is restored, or the pending signal would be delivered then. The last
      // poll fails and sets errno, hence the saved copy.
      while (sigtimedwait(&pipe, nullptr, &zero) == SIGPIPE) {
      }
      errno = saved;
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t old_;
  bool was_pending_ = false;
};

class TlsStream final : public Stream {
 public:
  // The watch goes on the context before the connection is made from it:
  // a connection takes its message callback from the context when created.
  TlsStream(std::unique_ptr<TcpStream> tcp, CtxPtr ctx) : tcp_(std::move(tcp)), ctx_(std::move(ctx)) {
    watch_.attach(ctx_.get());
    // SSL_new can return null and a constructor has no result to report that with; bind() tests
    // for it.
    ssl_.reset(SSL_new(ctx_.get()));
  }

  StreamResult<void> bind(const ServerName& name) {
    if (!ssl_ || SSL_set_fd(ssl_.get(), tcp_->fd()) != 1 || !bind_name(ssl_.get(), name)) {
      return std::unexpected(StreamError{openssl_error_text("could not set up the TLS connection")});
    }
    return {};
  }

  StreamResult<void> run_handshake() {
    const SigpipeGuard guard;
    while (true) {
      const int rc = SSL_connect(ssl_.get());
      if (rc == 1) return {};
      if (auto waited = wait_for(rc, "TLS handshake failed"); !waited) return std::unexpected(waited.error());
    }
  }

  StreamResult<std::size_t> read_some(std::span<char> buffer) override {
    const SigpipeGuard guard;  // TLS 1.3 may answer a key update while reading
    while (true) {
      std::size_t n = 0;
      if (SSL_read_ex(ssl_.get(), buffer.data(), buffer.size(), &n) == 1) return n;
      // Must directly follow the failed call, since it judges by the connection's state and the
      // thread's error queue. A close notification and a system-level end with nothing queued both
      // become 0 bytes, the end-of-stream value.
      const int err = SSL_get_error(ssl_.get(), 0);
      if (err == SSL_ERROR_ZERO_RETURN) return std::size_t{0};
      if (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) return std::size_t{0};
      if (auto waited = wait_for(0, "TLS read failed"); !waited) return std::unexpected(waited.error());
    }
  }

  StreamResult<void> write_all(std::string_view bytes) override {
    const SigpipeGuard guard;
    while (!bytes.empty()) {
      std::size_t n = 0;
      if (SSL_write_ex(ssl_.get(), bytes.data(), bytes.size(), &n) == 1) {
        // For 40000 bytes, a first call may take one full record of 16384, leaving 23616 for the
        // next rounds. When nothing was taken, the loop repeats with the same pointer and length.
        bytes.remove_prefix(n);
        continue;
      }
      if (auto waited = wait_for(0, "TLS write failed"); !waited) return std::unexpected(waited.error());
    }
    return {};
  }

 private:
  // After an operation that did not complete: waits for the socket when
  // OpenSSL asks for it, otherwise turns the failure into its text.
  StreamResult<void> wait_for(int rc, std::string_view what) {
    const int err = SSL_get_error(ssl_.get(), rc);
    // The direction comes from OpenSSL, not from the caller's operation: a read may first need to
    // send, and a write may first need to receive.
    if (err == SSL_ERROR_WANT_READ) return wait_ready(tcp_->fd(), POLLIN, deadline());
    if (err == SSL_ERROR_WANT_WRITE) return wait_ready(tcp_->fd(), POLLOUT, deadline());
    std::string text(what);
    // Causes are tried from the most specific to the least: a rejected certificate, then what the
    // watch recorded, then a bare disconnect, then the queued library error.
    const long verify = SSL_get_verify_result(ssl_.get());
    if (verify != X509_V_OK) {
      text += ": " + readable(certificate_failure(verify),
                              std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify));
      // This text comes from the verify code, not from the queue, so the queue must be emptied
      // here; the other branches drain it or have found it empty.
      ERR_clear_error();
    } else if (auto words = watch_.words()) {
      text += ": " + readable(*words, openssl_error_text("protocol error"));
    } else if (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
      text += ": connection closed by peer";
    } else {
      text += ": " + openssl_error_text("protocol error");
    }
    return std::unexpected(StreamError{std::move(text)});
  }

  // Members are destroyed in reverse order, so the connection goes first and the TCP stream, whose
  // descriptor it uses, goes last.
  std::unique_ptr<TcpStream> tcp_;
  HandshakeWatch watch_;  // outlives the context that points to it
  CtxPtr ctx_;
  SslPtr ssl_;
};

}  // namespace

StreamResult<std::unique_ptr<Stream>> handshake(std::unique_ptr<TcpStream> tcp, const ServerName& name) {
  ERR_clear_error();
  auto ctx = make_context();
  if (!ctx) return std::unexpected(ctx.error());
  // Read before the move below empties tcp, then handed on so that the waits during the handshake
  // keep the same limit.
  const Deadline deadline = tcp->deadline();
  auto stream = std::make_unique<TlsStream>(std::move(tcp), std::move(*ctx));
  if (auto bound = stream->bind(name); !bound) return std::unexpected(bound.error());
  stream->set_deadline(deadline);
  if (auto done = stream->run_handshake(); !done) return std::unexpected(done.error());
  return std::unique_ptr<Stream>(std::move(stream));
}

}  // namespace vandorelle::tls
