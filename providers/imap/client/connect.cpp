/*
 * Takes a connection from settings to a logged-in session in a fixed order: transport, greeting,
 * login, then the switch to the idle limit. One absolute deadline, if there is one, is handed down
 * through these steps, so they share a single time budget. The first step to fail ends the
 * attempt, and the stream is closed along with its owner.
 */
#include "providers/imap/client/connect.hpp"

#include <fmt/format.h>

#include "providers/imap/client/login.hpp"
#include "providers/imap/client/real_session.hpp"
#include "tls/server_name.hpp"
#include "tls/tcp_stream.hpp"
#include "tls/tls_stream.hpp"

namespace vandorelle::providers::imap::client {
namespace {

using core::model::AuthSecret;
using core::model::ConnectionSecurity;
using core::model::ImapConfig;

// STARTTLS is refused before a connection is opened, so no credentials go out in plain text for an
// account that asked for encryption. Only the None setting reaches the plain TCP path below.
Result<std::unique_ptr<tls::Stream>> open_transport(const ImapConfig& config, tls::Deadline deadline) {
  switch (config.security) {
    case ConnectionSecurity::StartTls:
      return std::unexpected(ProviderError::other("IMAP STARTTLS is not supported yet; use implicit TLS (port 993)"));
    case ConnectionSecurity::Tls: return tls_stream(config.host, config.port, deadline);
    case ConnectionSecurity::None: break;
  }
  auto tcp = tls::connect_tcp(config.host, config.port, deadline);
  if (!tcp) return std::unexpected(ProviderError::io(tcp.error().text));
  (*tcp)->set_deadline(deadline);
  return std::unique_ptr<tls::Stream>(std::move(*tcp));
}

// The greeting is read and dropped unexamined: OK, PREAUTH and BYE alike.
core::provider::Status read_greeting(Client& client) {
  // The greeting has to be consumed before the login, or it would turn up among the responses to
  // the first command. A stream that ends here gets its own message; other failures, timeouts
  // included, pass on their detail as I/O errors.
  auto greeting = client.read_response();
  if (greeting) return {};
  if (greeting.error().kind == ImapError::Kind::ConnectionLost) {
    return std::unexpected(ProviderError::other("imap: connection closed before greeting"));
  }
  return std::unexpected(ProviderError::io(greeting.error().detail));
}

Result<SessionPtr> open_session(const ImapConfig& config, const AuthSecret& secret, tls::Deadline deadline,
                                std::chrono::milliseconds idle_limit) {
  auto client = detail::open_client(config, secret, deadline, idle_limit);
  if (!client) return std::unexpected(client.error());
  return std::make_unique<RealSession>(std::move(*client));
}

}  // namespace

Result<std::unique_ptr<tls::Stream>> tls_stream(std::string_view host, std::uint16_t port, tls::Deadline deadline) {
  // Checked first, so a malformed host fails without any network traffic; the parsed name is then
  // what the handshake uses.
  auto name = tls::parse_server_name(host);
  if (!name) return std::unexpected(ProviderError::other(fmt::format("invalid IMAP host '{}': {}", host, name.error())));
  auto tcp = tls::connect_tcp(host, port, deadline);
  if (!tcp) return std::unexpected(ProviderError::io(tcp.error().text));
  (*tcp)->set_deadline(deadline);
  auto stream = tls::handshake(std::move(*tcp), *name);
  if (!stream) return std::unexpected(ProviderError::io(stream.error().text));
  return std::move(*stream);
}

Result<SessionPtr> connect_inner(const ImapConfig& config, const AuthSecret& secret) {
  return open_session(config, secret, std::nullopt, kIdleLimit);
}

Result<SessionPtr> connect(const ImapConfig& config, const AuthSecret& secret) {
  return detail::connect_within(config, secret, kConnectLimit);
}

namespace detail {

Result<Client> open_client(const ImapConfig& config, const AuthSecret& secret, tls::Deadline deadline,
                           std::chrono::milliseconds idle_limit) {
  auto stream = open_transport(config, deadline);
  if (!stream) return std::unexpected(stream.error());
  Client client(std::move(*stream));
  if (auto greeted = read_greeting(client); !greeted) return std::unexpected(greeted.error());
  if (auto logged_in = authenticate(client, config, secret); !logged_in) return std::unexpected(logged_in.error());
  // Has to follow the login, because it clears the connect deadline. Set earlier, a server sending
  // a byte now and then could stretch the login past the overall limit.
  client.set_idle_limit(idle_limit);
  return client;
}

Result<SessionPtr> connect_within(const ImapConfig& config, const AuthSecret& secret,
                                  std::chrono::milliseconds limit, std::chrono::milliseconds idle_limit) {
  // Fixed once, not per step: with a limit of 30 s, a connection and handshake that take 25 s
  // leave 5 s for greeting and login.
  const auto deadline = tls::Clock::now() + limit;
  auto session = open_session(config, secret, deadline, idle_limit);
  // Judged by the clock, not by the kind of error, since each step reports a timeout in its own
  // way. A login refused after 2 s keeps its own error, any failure at or past the deadline is
  // reported as the timeout, and a session that succeeds is returned even if the deadline has just
  // passed.
  if (!session && tls::Clock::now() >= deadline) {
    return std::unexpected(ProviderError::other(
        fmt::format("imap: connecting to {}:{} timed out after {}", config.host, config.port, limit_text(limit))));
  }
  return session;
}

}  // namespace detail
}  // namespace vandorelle::providers::imap::client
