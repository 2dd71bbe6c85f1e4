/*
 * Logs a client in by password or by token, and holds the base64 helpers the token path needs.
 * authenticate picks the path from the alternative held in the secret and turns any ImapError into
 * ProviderError::auth. The token path runs an exchange of its own: it sends the command, keeps the
 * tag and reads responses until that tag completes or a step fails.
 */
#include "providers/imap/client/login.hpp"

#include <openssl/evp.h>

#include <fmt/format.h>

namespace vandorelle::providers::imap::client {
namespace {

using core::model::AuthSecret;
using core::provider::ProviderError;
using core::provider::Status;

ImapResult<void> password_login(Client& client, const std::string& user, const std::string& password) {
  // Both values pass through quoted before the command is built, so one that it rejects ends the
  // login with no LOGIN sent.
  auto quoted_user = quoted(user);
  if (!quoted_user) return std::unexpected(quoted_user.error());
  auto quoted_password = quoted(password);
  if (!quoted_password) return std::unexpected(quoted_password.error());
  auto reply = client.run_ok("LOGIN " + *quoted_user + " " + *quoted_password);
  if (!reply) return std::unexpected(reply.error());
  return {};
}

// Answers every continuation request with the same response line until the
// tagged completion ends the exchange.
ImapResult<void> xoauth2_login(Client& client, const XOAuth2& authenticator) {
  auto tag = client.send("AUTHENTICATE XOAUTH2");
  if (!tag) return std::unexpected(tag.error());
  const std::string line = base64_encode(authenticator.response()) + "\r\n";
  while (true) {
    auto response = client.read_response();
    if (!response) return std::unexpected(response.error());
    if (auto* done = std::get_if<TaggedResponse>(&*response)) {
      if (done->tag == *tag) return require_ok(done->body);
      continue;
    }
    const auto* challenge = std::get_if<ContinuationRequest>(&*response);
    if (!challenge) continue;  // unsolicited data meanwhile
    // The challenge is decoded only to check it; its content does not change the answer. An empty
    // one decodes to an empty string and is answered too.
    if (auto decoded = base64_decode(challenge->text); !decoded) {
      return std::unexpected(ImapError::parse(
          fmt::format("unable to parse authentication response: {} - {}", capped(challenge->text), decoded.error())));
    }
    if (auto written = client.write_bytes(line); !written) return written;
  }
}

}  // namespace

// The literal is split after \x01 because the "a" of "auth" is a hex digit and would otherwise
// become part of the escape.
std::string XOAuth2::response() const { return "user=" + user + "\x01" "auth=Bearer " + access_token + "\x01\x01"; }

std::string base64_encode(std::string_view bytes) {
  // Four characters for each started group of three bytes: 5 bytes give 4 * (7 / 3) = 8.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  if (text.empty()) return std::string();
  if (text.size() % 4 != 0) return std::unexpected(std::string("invalid base64 length"));
  std::string out(3 * text.size() / 4, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::unexpected(std::string("invalid base64 symbol"));
  std::size_t size = static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts padding as zero bytes: "QQ==" yields n = 3, and its two "=" bring the
  // size down to 1.
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i) --size;
  out.resize(size);
  return out;
}

Status authenticate(Client& client, const core::model::ImapConfig& config, const AuthSecret& secret) {
  ImapResult<void> result;
  if (const auto* password = std::get_if<AuthSecret::Password>(&secret.value)) {
    result = password_login(client, config.username, password->password);
  } else {
    // The token path takes its user name from the secret, not from config.
    const auto& oauth = std::get<AuthSecret::OAuth2>(secret.value);
    result = xoauth2_login(client, XOAuth2{oauth.user, oauth.access_token});
  }
  if (!result) return std::unexpected(ProviderError::auth("imap: " + result.error().description()));
  return {};
}

}  // namespace vandorelle::providers::imap::client
