#include "http/client.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include <fmt/core.h>

#include "tls/anchors.hpp"
#include "tls/curl_checks.hpp"

namespace vandorelle::http {
namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// Receives the body; false aborts the transfer.
using Sink = std::function<bool(std::string_view chunk, long status)>;

struct Transfer {
  CURL* easy = nullptr;
  std::optional<std::uint64_t> limit;
  std::uint64_t received = 0;
  bool too_large = false;
  Sink sink;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t len = size * count;
  transfer->received += len;
  if (transfer->limit && transfer->received > *transfer->limit) {
    transfer->too_large = true;
    return 0;
  }
  long status = 0;
  curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
  return transfer->sink(std::string_view(data, len), status) ? len : 0;
}

std::string form_body(CURL* easy, const std::vector<std::pair<std::string, std::string>>& form) {
  std::string body;
  auto append = [&](const std::string& text) {
    char* escaped = curl_easy_escape(easy, text.data(), static_cast<int>(text.size()));
    body += escaped;
    curl_free(escaped);
  };
  for (const auto& [name, value] : form) {
    if (!body.empty()) body += '&';
    append(name);
    body += '=';
    append(value);
  }
  return body;
}

// Trust only our anchors, for the peer and for an HTTPS proxy alike.
void set_tls_options(CURL* easy, curl_blob* anchors) {
  curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, anchors);
  curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr);
  curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO_BLOB, anchors);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
}

void set_request_options(CURL* easy, const Request& request, const std::string& body) {
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  const char* protocols = request.https_only ? "https" : "http,https";
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  if (request.max_redirects > 0) {
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, request.max_redirects);
  }
  if (request.timeout) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  if (request.connect_timeout) {
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout->count()));
  }
  if (!request.user_agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, request.user_agent.c_str());
  if (request.max_body_bytes) {
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*request.max_body_bytes));
  }
  if (request.post) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
  }
  if (request.basic_auth) {
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_USERNAME, request.basic_auth->user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, request.basic_auth->password.c_str());
  }
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// The extra header lines, or the name of the first header whose value is not
// visible ASCII (header injection must not be possible).
std::expected<Slist, Error> header_list(const Request& request) {
  Slist list;
  for (const auto& [name, value] : request.headers) {
    for (char c : name + value) {
      if (c != ' ' && (c < 0x21 || c > 0x7E)) {
        return std::unexpected(Error{ErrorKind::Transport, "non-ASCII request header: " + name});
      }
    }
    curl_slist* next = curl_slist_append(list.get(), (name + ": " + value).c_str());
    if (!next) return std::unexpected(Error{ErrorKind::Transport, "could not build request headers"});
    (void)list.release();
    list.reset(next);
  }
  return list;
}

Error transport_error(CURL* easy, CURLcode code, const char* buffer, bool https_only,
                      const tls::HandshakeWatch& watch) {
  std::string text = buffer[0] != '\0' ? buffer : curl_easy_strerror(code);
  if (code == CURLE_UNSUPPORTED_PROTOCOL && https_only) text += " (only https URLs are allowed)";
  return Error{ErrorKind::Transport, tls::curl_checks::failure_text(easy, code, std::move(text), watch)};
}

std::expected<Response, Error> perform(const Request& request, Sink sink) {
  global_init();
  tls::HandshakeWatch watch;  // outlives the connections of `easy`
  Easy easy(curl_easy_init());
  if (!easy) return std::unexpected(Error{ErrorKind::Transport, "could not create an HTTP transfer"});
  std::string anchors = tls::anchors_pem();
  curl_blob blob{anchors.data(), anchors.size(), CURL_BLOB_COPY};
  set_tls_options(easy.get(), &blob);
  tls::curl_checks::install(easy.get(), watch);
  const std::string body = request.post ? form_body(easy.get(), request.form) : std::string();
  set_request_options(easy.get(), request, body);
  auto headers = header_list(request);
  if (!headers) return std::unexpected(headers.error());
  if (*headers) curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers->get());

  Transfer transfer{easy.get(), request.max_body_bytes, 0, false, std::move(sink)};
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(easy.get());
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected(Error{ErrorKind::TooLarge,
                                 fmt::format("response body exceeds {} bytes", request.max_body_bytes.value_or(0))});
  }
  if (code != CURLE_OK) {
    return std::unexpected(transport_error(easy.get(), code, error_buffer, request.https_only, watch));
  }
  Response response;
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &response.status);
  const char* content_type = nullptr;
  curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_TYPE, &content_type);
  if (content_type) response.content_type = content_type;
  return response;
}

// Opens the destination only once a successful body starts, so that an error
// status leaves it untouched.
class FileSink {
 public:
  explicit FileSink(std::filesystem::path path) : path_(std::move(path)) {}
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  ~FileSink() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool write(std::string_view chunk, long status) {
    if (status >= 400) return true;
    if (!open()) return false;
    while (!chunk.empty()) {
      const ssize_t n = ::write(fd_, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail();
      chunk.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  bool open() {
    if (fd_ >= 0) return true;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ >= 0 || fail();
  }

  bool close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0 || fail();
  }

  const std::optional<std::string>& io_error() const { return io_error_; }

 private:
  bool fail() {
    io_error_ = std::strerror(errno);
    return false;
  }

  std::filesystem::path path_;
  int fd_ = -1;
  std::optional<std::string> io_error_;
};

}  // namespace

std::expected<Response, Error> fetch(const Request& request) {
  std::string body;
  auto response = perform(request, [&body](std::string_view chunk, long) {
    body.append(chunk);
    return true;
  });
  if (response) response->body = std::move(body);
  return response;
}

std::expected<Response, Error> fetch_to_file(const Request& request, const std::filesystem::path& destination) {
  FileSink file(destination);
  auto response = perform(request, [&file](std::string_view chunk, long status) { return file.write(chunk, status); });
  if (response && response->status < 400 && file.open()) file.close();  // an empty body still makes a file
  if (file.io_error()) return std::unexpected(Error{ErrorKind::Io, *file.io_error()});
  return response;
}

}  // namespace vandorelle::http
