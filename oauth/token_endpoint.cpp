/*
 * Sends grants to the token endpoint and turns the answers into a TokenResponse or a GrantError.
 * Both grants differ only in their form fields: they go through post_grant, which adds the
 * client's authentication and fetches, and then through read_token_answer, which splits on the
 * status and parses the JSON. JSON exceptions are caught within the two readers and come back as
 * error values. No state is kept between calls.
 */
#include "oauth/token_endpoint.hpp"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <vector>

#include "http/client.hpp"

namespace vandorelle::oauth {
namespace detail {

std::string form_urlencode(const std::string& value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a byte from 0x80 up could be negative as a plain char, and `c >> 4`
  // would then index outside kHex. For "/" (0x2F) the two lookups give "2" and "F".
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '*') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string base64(const std::string& bytes) {
  // Four characters for every three bytes begun, plus one for the NUL that EVP_EncodeBlock
  // appends. Six bytes need 4 * (8 / 3) + 1 = 9; the returned count is 8, without the NUL.
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(n));
}

// Produces the URL-safe alphabet by rewriting ordinary base64. For 32 bytes that is 44 characters
// ending in one "=", so 43 remain.
std::string base64url_unpadded(const unsigned char* bytes, std::size_t len) {
  std::string s = base64(std::string(reinterpret_cast<const char*>(bytes), len));
  while (!s.empty() && s.back() == '=') s.pop_back();
  for (char& c : s) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return s;
}

namespace {

bool is_json_type(const std::string& content_type) {
  // Without a ";" find gives npos and substr keeps the whole string. "Application/JSON ;
  // charset=utf-8" is cut, stripped of its trailing space and lowered to "application/json".
  std::string base = content_type.substr(0, content_type.find(';'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return base == "application/json";
}

// An absent key and an explicit null both mean no value. Any other non-string throws, which the
// callers' catch blocks turn into a parse failure of the whole answer.
std::optional<std::string> optional_string(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw nlohmann::json::type_error::create(302, "wrong type", nullptr);
  return it->get<std::string>();
}

using Failed = std::unexpected<GrantError>;

// Leaves `refused` false, so failures built here don't count as a refused grant.
Failed fail(std::string text) { return Failed(GrantError{std::move(text)}); }

std::expected<TokenResponse, GrantError> read_error_answer(const std::string& body) {
  if (body.empty()) return fail("Other error: Server returned empty error response");
  try {
    auto j = nlohmann::json::parse(body);
    // at() throws when the body is not an object or has no "error", and get() when the code is not
    // a string; all of these end in the catch below.
    const std::string code = j.at("error").get<std::string>();
    std::string text = "Server returned error response: " + code;
    if (auto description = optional_string(j, "error_description")) text += ": " + *description;
    if (auto uri = optional_string(j, "error_uri")) text += " (see " + *uri + ")";
    // The whole code is compared, not the text built from it, so a description mentioning
    // invalid_grant has no effect.
    return Failed(GrantError{std::move(text), code == "invalid_grant"});
  } catch (const nlohmann::json::exception&) {
    return fail("Failed to parse server response");
  }
}

}  // namespace

std::expected<TokenResponse, GrantError> read_token_answer(long status, const std::string& content_type,
                                                           const std::string& body) {
  // Other success codes, such as 201, are read as errors too.
  if (status != 200) return read_error_answer(body);
  if (body.empty()) return fail("Other error: Server returned empty response body");
  // A missing Content-Type is accepted, and the body alone then decides.
  if (!content_type.empty() && !is_json_type(content_type)) {
    return fail("Other error: Unexpected response Content-Type: \"" + content_type +
                "\", should be \"application/json\"");
  }
  try {
    auto j = nlohmann::json::parse(body);
    TokenResponse r;
    r.access_token = j.at("access_token").get<std::string>();
    r.token_type = j.at("token_type").get<std::string>();
    // The lifetime is optional, but one sent as a string, like "3599", throws and fails the answer
    // as a whole.
    if (auto it = j.find("expires_in"); it != j.end() && !it->is_null()) r.expires_in = it->get<long long>();
    r.refresh_token = optional_string(j, "refresh_token");
    return r;
  } catch (const nlohmann::json::exception&) {
    return fail("Failed to parse server response");
  }
}

}  // namespace detail

namespace {

// POSTs a grant with the client's HTTP Basic authentication: id and secret
// each form-encoded, joined by ":" and base64-encoded.
std::expected<TokenResponse, GrantError> post_grant(const ProviderConfig& config,
                                                    std::vector<std::pair<std::string, std::string>> form) {
  http::Request request;
  request.url = config.token_url;
  request.post = true;
  request.form = std::move(form);
  // Both parts are encoded before joining, so the ":" between them is the only one; a colon inside
  // the id would otherwise move the split.
  request.headers = {
      {"Accept", "application/json"},
      {"Authorization", "Basic " + detail::base64(detail::form_urlencode(config.client_id) + ":" +
                                                  detail::form_urlencode(config.client_secret))}};
  request.connect_timeout = std::chrono::seconds(30);
  request.max_redirects = 0;
  request.max_body_bytes = 1 << 20;
  auto response = http::fetch(request);
  // The cause of a transport failure is dropped and `refused` stays false, so a lost connection is
  // not mistaken for an invalid login.
  if (!response) return std::unexpected(GrantError{"Request failed"});
  return detail::read_token_answer(response->status, response->content_type, response->body);
}

}  // namespace

std::expected<TokenResponse, GrantError> exchange_code(const ProviderConfig& config, const std::string& code,
                                                       const std::string& verifier, const std::string& redirect_uri) {
  // The endpoint checks both last fields against the sign-in request: the verifier must match the
  // challenge sent then, and redirect_uri must be the same as before.
  return post_grant(config, {{"grant_type", "authorization_code"},
                             {"code", code},
                             {"code_verifier", verifier},
                             {"redirect_uri", redirect_uri}});
}

std::expected<TokenResponse, GrantError> refresh_grant(const ProviderConfig& config,
                                                       const std::string& refresh_token) {
  return post_grant(config, {{"grant_type", "refresh_token"}, {"refresh_token", refresh_token}});
}

}  // namespace vandorelle::oauth
