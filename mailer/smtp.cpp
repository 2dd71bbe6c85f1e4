/*
 * Delivers one built message through a libcurl handle made for that send alone. send() sets the
 * address, transport rules, credentials, reply watch, envelope and upload on the handle, and a
 * single perform call then runs the whole exchange through the callbacks. Several options hold
 * pointers to locals of send(), which must stay in place while perform runs. When it fails,
 * failure() picks the error text, asking the reply watch before curl's own code.
 */
#include "mailer/smtp.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "core/text.hpp"
#include "mailer/smtp_replies.hpp"
#include "tls/anchors.hpp"
#include "tls/curl_checks.hpp"
#include "tls/server_name.hpp"

namespace vandorelle::mailer {
namespace {

using core::model::AuthSecret;
using core::model::ConnectionSecurity;
using core::model::SmtpConfig;

// Limits the connection phase, each wait for a reply and a stalled transfer, but not the total
// time, so a large message on a slow line can take longer as long as bytes keep moving.
constexpr long kTimeoutSeconds = 60;
// curl takes the name it greets with from the path of the URL, which is why server_url() puts this
// there.
constexpr std::string_view kGreetingName = "%5B127.0.0.1%5D";  // "[127.0.0.1]", URL-encoded
constexpr std::string_view kNoStartTls =
    "the server does not offer STARTTLS on this port; connection refused for safety";

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// curl's global setup must come before the first easy handle, and call_once lets several threads
// send without running it twice.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Gives the URL for curl, or an error when the host cannot be used. With TLS the host must also
// parse as a server name, because the certificate is checked against it.
std::expected<std::string, MailerError> server_url(const SmtpConfig& settings) {
  bool tls = settings.security != ConnectionSecurity::None;
  if (tls && !tls::parse_server_name(settings.host)) {
    return std::unexpected(
        MailerError::smtp(fmt::format("invalid server name for TLS: {}", core::text::debug_quoted(settings.host))));
  }
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  // An IPv6 address needs brackets in a URL, or its colons would be mixed up with the port: "::1"
  // becomes "[::1]".
  auto host = settings.host.find(':') != std::string::npos ? "[" + settings.host + "]" : settings.host;
  auto port = std::to_string(settings.port);
  auto path = "/" + std::string(kGreetingName);
  // STARTTLS begins as a plain connection, so it shares the "smtp" scheme with no security;
  // set_transport() then demands the upgrade.
  bool ok = curl_url_set(url.get(), CURLUPART_SCHEME, settings.security == ConnectionSecurity::Tls ? "smtps" : "smtp",
                         0) == CURLUE_OK &&
            curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) == CURLUE_OK &&
            curl_url_set(url.get(), CURLUPART_PORT, port.c_str(), 0) == CURLUE_OK &&
            curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), 0) == CURLUE_OK;
  char* text = nullptr;
  if (!ok || curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
    return std::unexpected(MailerError::smtp(fmt::format("invalid server host {}", core::text::debug_quoted(settings.host))));
  }
  // The text belongs to curl and has to go back through curl_free(), so it is copied first.
  std::string out(text);
  curl_free(text);
  return out;
}

struct Upload {
  std::string data;
  std::size_t offset = 0;
};

// Hands curl the next piece of the message. With 100 bytes left and room for 64, the calls return
// 64, 36 and then 0, which marks the end of the data.
std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* up = static_cast<Upload*>(user);
  auto n = std::min(size * count, up->data.size() - up->offset);
  std::memcpy(buffer, up->data.data() + up->offset, n);
  up->offset += n;
  return n;
}

// curl aborts the transfer when this returns anything but the size it passed in, so 0 is how the
// watch stops the exchange.
std::size_t on_reply(char* line, std::size_t size, std::size_t count, void* user) {
  auto* watch = static_cast<SmtpReplyWatch*>(user);
  return watch->on_line(std::string_view(line, size * count)) ? size * count : 0;
}

void set_transport(CURL* h, const SmtpConfig& settings, const std::string& url, curl_blob& anchors,
                   tls::HandshakeWatch& watch) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  // Keeps curl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kTimeoutSeconds);
  // CURLUSESSL_ALL makes the upgrade mandatory: if it is not possible, curl fails with
  // CURLE_USE_SSL_FAILED and does not go on to log in unencrypted.
  if (settings.security == ConnectionSecurity::StartTls) curl_easy_setopt(h, CURLOPT_USE_SSL, CURLUSESSL_ALL);
  // Only the program's own anchors: no system bundle, no CA directory.
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &anchors);
  // This is the lowest version accepted; TLS 1.3 can still be negotiated.
  curl_easy_setopt(h, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Host names from subjectAltName only, never the common name.
  tls::curl_checks::install(h, watch);
}

// A password goes with the user name from the settings, a token with the user stored beside it.
// Each branch limits the mechanisms to those that suit its secret. A further kind of secret would
// need its own branch, as std::get throws on a variant that holds something else.
void set_credentials(CURL* h, const SmtpConfig& settings, const AuthSecret& secret) {
  if (const auto* pw = std::get_if<AuthSecret::Password>(&secret.value)) {
    curl_easy_setopt(h, CURLOPT_USERNAME, settings.username.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, pw->password.c_str());
    // curl prefers PLAIN over LOGIN when both are allowed and offered.
    curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN;AUTH=LOGIN");
  } else {
    const auto& token = std::get<AuthSecret::OAuth2>(secret.value);
    curl_easy_setopt(h, CURLOPT_USERNAME, token.user.c_str());
    curl_easy_setopt(h, CURLOPT_XOAUTH2_BEARER, token.access_token.c_str());
    curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=XOAUTH2");
  }
}

// The caller owns the list and must free it. curl_slist_append() copies each string, so the
// temporaries may go at once; an envelope without recipients gives null.
curl_slist* recipients(const Envelope& envelope) {
  curl_slist* list = nullptr;
  for (const auto& rcpt : envelope.to) list = curl_slist_append(list, ("<" + rcpt + ">").c_str());
  return list;
}

// The order matters: when the watch has stopped the exchange, curl reports only that a callback
// failed, so the watch's reason must come first. After that, the detailed text in errbuf is
// preferred to the general one for the code.
MailerError failure(CURL* h, CURLcode code, const char* errbuf, const SmtpReplyWatch& watch,
                    const tls::HandshakeWatch& tls_watch) {
  if (watch.missing_auth()) return MailerError::smtp("the server offers no authentication mechanism");
  if (!watch.refusal().empty()) return MailerError::smtp(fmt::format("the server refused: {}", watch.refusal()));
  std::string detail = errbuf[0] != '\0' ? errbuf : curl_easy_strerror(code);
  // Required STARTTLS that the server does not offer: nothing was sent in the clear.
  if (code == CURLE_USE_SSL_FAILED) return MailerError::smtp(tls::readable(kNoStartTls, detail));
  return MailerError::smtp(tls::curl_checks::failure_text(h, code, std::move(detail), tls_watch));
}

}  // namespace

std::expected<void, MailerError> send(const SmtpConfig& settings, const AuthSecret& secret,
                                      const BuiltMessage& message) {
  auto url = server_url(settings);
  if (!url) return std::unexpected(url.error());
  global_init();
  tls::HandshakeWatch tls_watch;  // outlives the connection of `handle`
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return std::unexpected(MailerError::smtp("could not create an SMTP client"));
  CURL* h = handle.get();

  auto anchors_pem = tls::anchors_pem();
  // With CURL_BLOB_NOCOPY curl reads the certificates in place, so anchors_pem must stay alive and
  // unchanged during the transfer.
  curl_blob anchors{anchors_pem.data(), anchors_pem.size(), CURL_BLOB_NOCOPY};
  set_transport(h, settings, *url, anchors, tls_watch);
  set_credentials(h, settings, secret);

  SmtpReplyWatch watch(settings.security == ConnectionSecurity::StartTls);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_reply);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &watch);

  auto from = "<" + message.envelope.from + ">";
  std::unique_ptr<curl_slist, SlistDeleter> rcpts(recipients(message.envelope));
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpts.get());

  Upload upload{message.to_string()};
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(h, CURLOPT_READDATA, &upload);
  // Knowing the length up front lets curl announce it to servers that support the SIZE extension.
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data.size()));

  // Zeroed because failure() takes an empty first byte to mean that curl wrote no text.
  std::array<char, CURL_ERROR_SIZE> errbuf{};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf.data());
  if (auto code = curl_easy_perform(h); code != CURLE_OK) {
    return std::unexpected(failure(h, code, errbuf.data(), watch, tls_watch));
  }
  return {};
}

}  // namespace vandorelle::mailer
