#pragma once
// A small blocking HTTP/1.1 client over libcurl. TLS peers are verified only
// against the program's own trust anchors (tls::anchors_pem()); the system
// certificate store is never read, and host names come from the certificate's
// subjectAltName only. A failed handshake names the fault in words ahead of
// libcurl's text. Proxies come from the environment, as libcurl does by
// default.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vandorelle::http {

struct BasicAuth {
  std::string user;
  std::string password;
};

struct Request {
  std::string url{};
  // POST with `form` as an application/x-www-form-urlencoded body; else GET.
  bool post = false;
  std::vector<std::pair<std::string, std::string>> form{};
  std::optional<BasicAuth> basic_auth{};
  // Extra header lines; a value outside visible ASCII fails the request.
  std::vector<std::pair<std::string, std::string>> headers{};
  // Empty: no User-Agent header is sent.
  std::string user_agent{};
  // Whole request, connection included; none: no limit.
  std::optional<std::chrono::milliseconds> timeout{};
  std::optional<std::chrono::milliseconds> connect_timeout{};
  // Redirects followed; 0 follows none (the 3xx answer is returned).
  long max_redirects = 0;
  // The request and every redirect must be https.
  bool https_only = true;
  // Largest body accepted; a longer one fails with ErrorKind::TooLarge.
  std::optional<std::uint64_t> max_body_bytes{};
};

struct Response {
  long status = 0;
  // The Content-Type header; empty when the answer had none.
  std::string content_type;
  // The body, unless it was streamed to a file.
  std::string body;
};

enum class ErrorKind : std::uint8_t {
  Transport,  // connection, TLS, protocol, time-out, refused redirect
  TooLarge,   // the body passed max_body_bytes
  Io,         // the destination file could not be created or written
};

struct Error {
  ErrorKind kind = ErrorKind::Transport;
  std::string message;
};

// Performs the request and keeps the body in memory.
std::expected<Response, Error> fetch(const Request& request);

// Performs the request and streams a successful body (status below 400) into
// `destination`, created or truncated with mode 0666 before the umask. For an
// error status the destination is not touched.
std::expected<Response, Error> fetch_to_file(const Request& request, const std::filesystem::path& destination);

}  // namespace vandorelle::http
