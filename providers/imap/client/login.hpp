#pragma once
// Logging in on a freshly greeted connection: LOGIN with the account's user
// name and password, or SASL XOAUTH2 with a user name and an access token.
// Every failure, whatever its cause, is ProviderError::Auth "imap: {}".

#include <string>

#include "core/model.hpp"
#include "core/provider.hpp"
#include "providers/imap/client/client.hpp"

namespace vandorelle::providers::imap::client {

// The SASL XOAUTH2 authenticator of one login.
struct XOAuth2 {
  std::string user;
  std::string access_token;
  // "user={}\x01auth=Bearer {}\x01\x01", before base64.
  std::string response() const;
};

core::provider::Status authenticate(Client& client, const core::model::ImapConfig& config,
                                    const core::model::AuthSecret& secret);

// Standard base64 with padding.
std::string base64_encode(std::string_view bytes);
// Fails with the reason when `text` is not valid base64.
std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace vandorelle::providers::imap::client
