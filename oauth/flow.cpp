/*
 * Obtains a refresh token by sending the user to the authorization page and catching the redirect
 * on a local port. The listener is bound first, because its port becomes part of the redirect URI
 * that the authorization URL carries. A random state ties the redirect to this attempt, and a
 * random verifier, of which the browser sees only the digest, ties the later code exchange to it.
 * Connections are handled one after another on the calling thread until one brings a code or a
 * refusal, the time runs out, or the sign-in is cancelled. Errors travel back as OAuthError
 * values.
 */
#include "core/fd.hpp"
#include "oauth/flow.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <utility>

#include "core/uuid.hpp"
#include "oauth/token_endpoint.hpp"

namespace vandorelle::oauth::flow {
namespace {

constexpr std::size_t kMaxRequestLine = 8 * 1024;
constexpr int kPerConnectionMs = 10'000;
constexpr const char* kSignedIn = "Signed in to Vandorelle. You can close this tab and return to the app.";
constexpr const char* kWaiting = "Waiting for sign-in\u2026";
constexpr const char* kRejected = "This sign-in response does not belong to the running sign-in.";

OAuthError not_completed(std::string text) { return OAuthError(OAuthError::Kind::NotCompleted, std::move(text)); }
OAuthError cancelled() { return not_completed("cancelled"); }

enum class Ready { Yes, TimedOut, Cancelled, Failed };

// Waits until `fd` can be read, the sign-in is cancelled, or `ms` pass.
Ready wait_readable(int fd, const core::Cancellation& cancel, int ms) {
  // The second descriptor belongs to the cancellation, so a cancel from another thread wakes the
  // poll at once instead of after the timeout.
  pollfd p[2] = {{fd, POLLIN, 0}, {cancel.fd(), POLLIN, 0}};
  while (true) {
    if (cancel.cancelled()) return Ready::Cancelled;
    const int ready = ::poll(p, 2, ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Ready::Failed;
    // Asked again after the poll so that cancellation wins when a connection or the timeout
    // arrives at the same moment.
    if (cancel.cancelled()) return Ready::Cancelled;
    return ready == 0 ? Ready::TimedOut : Ready::Yes;
  }
}

bool valid_url(const std::string& url, std::string& error) {
  CURLU* handle = curl_url();
  // This only parses; nothing is contacted. With flags of 0 libcurl neither guesses nor defaults a
  // missing scheme, so text such as "not a url" is refused.
  CURLUcode rc = curl_url_set(handle, CURLUPART_URL, url.c_str(), 0);
  curl_url_cleanup(handle);
  if (rc == CURLUE_OK) return true;
  error = curl_url_strerror(rc);
  return false;
}

int percent_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string form_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size() && percent_value(s[i + 1]) >= 0 && percent_value(s[i + 2]) >= 0) {
      // "%2F" gives 2 * 16 + 15 = 47, a slash. An escape that is cut short or has a non-hex digit
      // fails the test above and is kept literally, so "%4" stays "%4".
      out.push_back(static_cast<char>(percent_value(s[i + 1]) * 16 + percent_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

void write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would by default end the whole process. A send may also take only part of the data, hence
    // the running offset.
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the browser went away: nothing to do about it
    done += static_cast<std::size_t>(n);
  }
}

enum class LineResult { Ok, TooLong, Failed, Cancelled };

// Reads the request line up to its line feed, at most kMaxRequestLine bytes,
// waiting at most kPerConnectionMs for a slow or silent client.
LineResult read_request_line(int fd, const core::Cancellation& cancel, std::string& line, std::string& error) {
  char c = 0;
  while (true) {
    Ready ready = wait_readable(fd, cancel, kPerConnectionMs);
    if (ready == Ready::Cancelled) return LineResult::Cancelled;
    if (ready == Ready::TimedOut || ready == Ready::Failed) {
      error = ready == Ready::TimedOut ? "timed out reading the browser's request" : std::strerror(errno);
      return LineResult::Failed;
    }
    // Reading byte by byte stops exactly at the line feed, so no buffer for surplus input is
    // needed. The headers after the request line are never looked at.
    ssize_t n = ::recv(fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n == 0 ? "connection closed before the request line ended" : std::strerror(errno);
      return LineResult::Failed;
    }
    if (c == '\n') return LineResult::Ok;
    // Checked before the byte is added: a line of exactly 8192 bytes still passes if the line feed
    // follows, and byte 8193 makes it too long. A carriage return counts as one of these bytes.
    if (line.size() >= kMaxRequestLine) return LineResult::TooLong;
    line.push_back(c);
  }
}

std::expected<core::UniqueFd, OAuthError> bind_loopback(std::uint16_t& port) {
  core::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below finds out which one it was.
  addr.sin_port = 0;
  // The checks stop at the first call that fails, so errno still describes that call when the
  // message is built.
  if (fd.get() < 0 || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd.get(), 8) != 0) {
    return std::unexpected(not_completed(std::string("could not bind loopback listener: ") + std::strerror(errno)));
  }
  socklen_t len = sizeof addr;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return std::unexpected(not_completed(std::strerror(errno)));
  }
  port = ntohs(addr.sin_port);
  return fd;
}

// KeepWaiting covers whatever does not settle this sign-in; each of the other outcomes ends the
// wait.
enum class Outcome { KeepWaiting, Code, Refused, Cancelled };

// Handles one browser connection: answers it and says what it brought.
Outcome handle_connection(int fd, const core::Cancellation& cancel, const std::string& state, std::string& code,
                          std::string& refusal) {
  std::string line, error;
  LineResult read = read_request_line(fd, cancel, line, error);
  if (read == LineResult::Cancelled) return Outcome::Cancelled;
  // A client that stalls or hangs up costs only its own connection; the real redirect may still
  // come on the next one.
  if (read == LineResult::Failed) return Outcome::KeepWaiting;
  if (read == LineResult::TooLong) {
    write_all(fd, detail::page(kRejected));
    return Outcome::KeepWaiting;
  }
  // "GET /?code=a&state=s HTTP/1.1" splits at white space into the method and the target. The
  // method is read only to get past it, and the version with its trailing carriage return is left
  // unread.
  std::istringstream words(line);
  std::string method, target;
  if (!(words >> method >> target)) return Outcome::KeepWaiting;  // not a request: closed unanswered
  auto params = detail::redirect_params(target);
  // Only a response carrying this sign-in's state may end it; anything else
  // (a stale tab, another local program) is answered and ignored.
  bool ours = params && params->state && *params->state == state;
  // The code is tested before the error, so a redirect that carries our state and both values
  // counts as a success.
  if (ours && params->code) {
    write_all(fd, detail::page(kSignedIn));
    code = *params->code;
    return Outcome::Code;
  }
  if (ours && params->error) {
    write_all(fd, detail::page(kWaiting));
    refusal = *params->error;
    return Outcome::Refused;
  }
  // The rejection page is for a code that came with a foreign state. Other strays, such as a
  // favicon request or an error with a foreign state, get the waiting page.
  write_all(fd, detail::page(params && params->state && params->code ? kRejected : kWaiting));
  return Outcome::KeepWaiting;
}

std::expected<std::string, OAuthError> wait_for_code(int listener, const std::string& state,
                                                     const SignInOptions& options) {
  const core::Cancellation& cancel = *options.cancel;
  // One deadline covers all connections, so stray requests cannot prolong the wait by restarting
  // it. The steady clock keeps changes of the system time from moving it.
  auto deadline = std::chrono::steady_clock::now() + options.wait_limit;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::unexpected(not_completed("timed out waiting for the browser"));
    // The cap keeps the value within an int however long the limit is. A timeout here merely goes
    // round the loop, which works out the rest anew: a limit of 90 s polls for 60 s and then for
    // about 30 s.
    Ready ready = wait_readable(listener, cancel, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    if (ready == Ready::Cancelled) return std::unexpected(cancelled());
    if (ready == Ready::Failed) return std::unexpected(not_completed(std::strerror(errno)));
    if (ready == Ready::TimedOut) continue;
    core::UniqueFd conn(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (conn.get() < 0) {
      // ECONNABORTED means that the client gave up between the poll and the accept, which says
      // nothing about the listener itself.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return std::unexpected(not_completed(std::strerror(errno)));
    }
    std::string code, refusal;
    switch (handle_connection(conn.get(), cancel, state, code, refusal)) {
      case Outcome::Code: return code;
      case Outcome::Cancelled: return std::unexpected(cancelled());
      case Outcome::Refused: return std::unexpected(not_completed("the authorization server answered " + refusal));
      case Outcome::KeepWaiting: break;
    }
  }
}

}  // namespace

namespace detail {

// 32 random bytes make a verifier of 43 characters, as each character holds 6 bits and padding is
// left out. The challenge is the SHA-256 of those characters, not of the raw bytes, because the
// server repeats the digest on the verifier text sent with the code.
Pkce make_pkce() {
  std::array<std::uint8_t, 32> raw{};
  core::random_bytes(raw.data(), raw.size());
  Pkce pkce;
  pkce.verifier = oauth::detail::base64url_unpadded(raw.data(), raw.size());
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(pkce.verifier.data()), pkce.verifier.size(), digest);
  pkce.challenge = oauth::detail::base64url_unpadded(digest, sizeof digest);
  return pkce;
}

// 16 random bytes, or 22 characters. The URL-friendly alphabet lets the value come back from the
// redirect unchanged for the exact comparison in handle_connection.
std::string make_state() {
  std::array<std::uint8_t, 16> raw{};
  core::random_bytes(raw.data(), raw.size());
  return oauth::detail::base64url_unpadded(raw.data(), raw.size());
}

std::string authorization_url(const ProviderConfig& config, const std::string& state, const std::string& challenge,
                              const std::string& redirect_uri) {
  // Offline access together with the consent prompt is what makes Google issue a refresh token,
  // even to a user who has agreed before. Without one sign_in ends in NoRefreshToken.
  const std::pair<const char*, std::string> params[] = {
      {"response_type", "code"},       {"client_id", config.client_id},   {"state", state},
      {"code_challenge", challenge},   {"code_challenge_method", "S256"}, {"redirect_uri", redirect_uri},
      {"scope", config.scope},         {"access_type", "offline"},        {"prompt", "consent"}};
  std::string url = config.auth_url;
  char sep = url.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [name, value] : params) {
    url += sep;
    url += name;
    url += '=';
    url += oauth::detail::form_urlencode(value);
    sep = '&';
  }
  return url;
}

// Gives nullopt for a target that is empty or contains white space, and a result with no values
// set when there is no query. An absolute URL works too, since only the part after the first
// question mark matters.
std::optional<RedirectParams> redirect_params(const std::string& target) {
  std::string_view t = target;
  if (t.empty() || t.find_first_of(" \t\r") != std::string_view::npos) return std::nullopt;
  auto q = t.find('?');
  RedirectParams out;
  if (q == std::string_view::npos) return out;
  std::string_view query = t.substr(q + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    std::string_view piece = query.substr(0, query.find('&'));
    // The last piece has no ampersand behind it, so its size plus one would run past the end. For
    // "a=1&b=2" this removes 4 characters and then min(3, 4) = 3.
    query.remove_prefix(std::min(query.size(), piece.size() + 1));
    if (piece.empty()) continue;
    auto eq = piece.find('=');
    // Splitting comes before decoding, so an escaped "&" or "=" stays inside its value. Without an
    // equals sign the whole piece is the name and the value is empty but present.
    std::string name = form_decode(piece.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string() : form_decode(piece.substr(eq + 1));
    if (name == "code") out.code = value;
    else if (name == "state") out.state = value;
    else if (name == "error") out.error = value;
  }
  return out;
}

// The message goes into the HTML as it stands, so it must not contain markup characters.
// Content-Length counts bytes: the ellipsis of the waiting text adds three.
std::string page(const std::string& message) {
  std::string body = "<html><body><p>" + message + "</p></body></html>";
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace detail

BrowserOpener default_browser() {
  return [](const std::string& url) -> std::expected<void, std::string> {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
    // The message belongs to the GError, so it is copied before the error is freed.
    std::string text = error ? error->message : "no browser";
    if (error) g_error_free(error);
    return std::unexpected(text);
  };
}

std::expected<void, OAuthError> build_client(const ProviderConfig& config, const std::string& redirect_uri) {
  for (const std::string* url : {&config.auth_url, &config.token_url, &redirect_uri}) {
    std::string error;
    if (!valid_url(*url, error)) return std::unexpected(OAuthError(OAuthError::Kind::InvalidEndpoint, error));
  }
  return {};
}

std::expected<std::string, OAuthError> sign_in(const SignInOptions& options) {
  auto config = provider_config(core::model::OAuthProvider::Google);
  if (!config) return std::unexpected(config.error());
  std::uint16_t port = 0;
  auto listener = bind_loopback(port);
  if (!listener) return std::unexpected(listener.error());
  // The same string goes into the authorization URL and into the code exchange; an OAuth server
  // compares the two and refuses a code whose redirect URI differs.
  std::string redirect_uri = "http://localhost:" + std::to_string(port);
  if (auto client = build_client(*config, redirect_uri); !client) return std::unexpected(client.error());
  detail::Pkce pkce = detail::make_pkce();
  std::string state = detail::make_state();
  // A cancel that came before this point must not open a browser window.
  if (options.cancel->cancelled()) return std::unexpected(cancelled());
  if (auto opened = options.open(detail::authorization_url(*config, state, pkce.challenge, redirect_uri)); !opened) {
    return std::unexpected(OAuthError(OAuthError::Kind::Browser, opened.error()));
  }
  // The listener has been accepting into its backlog since bind_loopback, so a redirect that
  // arrives before this call is queued, not lost.
  auto code = wait_for_code(listener->get(), state, options);
  if (!code) return std::unexpected(code.error());
  auto tokens = exchange_code(*config, *code, pkce.verifier, redirect_uri);
  if (!tokens) return std::unexpected(OAuthError(OAuthError::Kind::CodeExchange, tokens.error().text));
  // The refresh token is all that the caller receives, so an otherwise successful answer without
  // one is a failure.
  if (!tokens->refresh_token) return std::unexpected(OAuthError(OAuthError::Kind::NoRefreshToken));
  return *tokens->refresh_token;
}

}  // namespace vandorelle::oauth::flow
