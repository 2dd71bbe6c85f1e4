#pragma once
// Opening a logged-in session: the transport the settings name (TLS from the
// first byte, or plain TCP; STARTTLS is refused), the greeting, the login.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "core/model.hpp"
#include "core/provider.hpp"
#include "providers/imap/client/client.hpp"
#include "providers/imap/client/session.hpp"
#include "tls/stream.hpp"

namespace vandorelle::providers::imap::client {

using SessionPtr = std::unique_ptr<ImapSession>;

// The limit on connecting, name lookup to login included.
inline constexpr std::chrono::seconds kConnectLimit{30};

// Connects and logs in without a time limit of its own. Once logged in, the
// session's operations give up after kIdleLimit of silence from the server.
Result<SessionPtr> connect_inner(const core::model::ImapConfig& config, const core::model::AuthSecret& secret);

// connect_inner within kConnectLimit; running out of time fails with
// "imap: connecting to {host}:{port} timed out after 30s".
Result<SessionPtr> connect(const core::model::ImapConfig& config, const core::model::AuthSecret& secret);

// TCP connection and TLS handshake with `host` as the server name.
Result<std::unique_ptr<tls::Stream>> tls_stream(std::string_view host, std::uint16_t port,
                                                tls::Deadline deadline = std::nullopt);

// Runs `op` once, then again after `pause` while it fails, at most
// `further_attempts` more times; returns the first success or the last error.
template <typename Op>
auto retry(unsigned further_attempts, std::chrono::milliseconds pause, Op op) -> decltype(op()) {
  auto result = op();
  for (unsigned count = 0; count < further_attempts && !result; ++count) {
    std::this_thread::sleep_for(pause);
    result = op();
  }
  return result;
}

namespace detail {
// The protocol client after greeting and login, for callers that need the
// connection below the session (benchmarks measuring the protocol floor).
Result<Client> open_client(const core::model::ImapConfig& config, const core::model::AuthSecret& secret,
                           tls::Deadline deadline, std::chrono::milliseconds idle_limit = kIdleLimit);
// connect under other limits: lets tests run the time-outs in milliseconds.
Result<SessionPtr> connect_within(const core::model::ImapConfig& config, const core::model::AuthSecret& secret,
                                  std::chrono::milliseconds limit, std::chrono::milliseconds idle_limit = kIdleLimit);
}  // namespace detail

}  // namespace vandorelle::providers::imap::client
