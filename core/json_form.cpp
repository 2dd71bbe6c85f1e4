/*
 * Converts accounts and mail addresses between the model's records and JSON, in both directions.
 * Writing builds an ordered JSON tree and dumps it to text. Reading goes from text to a tree of
 * positioned values, then fills a local record through a table that pairs keys with reader
 * callbacks. The record is returned once the whole table has been read, so a failure yields just
 * an error with its line and column. Key names and enumeration names must stay the same on both
 * sides for stored data to read back.
 */
#include "core/json_form.hpp"

#include <array>
#include <type_traits>
#include <utility>

namespace vandorelle::core::json_form {

namespace {

using json_reader::Field;
using json_reader::Read;
using json_reader::RecordShape;
using json_reader::Value;
using model::AuthMethod;
using model::ConnectionSecurity;
using model::Icon;
using model::ImapConfig;
using model::OAuthProvider;
using model::RetentionWindow;
using model::SmtpConfig;
using nlohmann::ordered_json;

// Indexed by the enumerations' values.
constexpr std::array<std::string_view, 3> kSecurityNames = {"StartTls", "Tls", "None"};
// Reading casts a name's position here to the enumeration and writing does the reverse, so
// inserting a name in the middle would give the later ones a different value.
constexpr std::array<std::string_view, 6> kRetentionNames = {"Days7",   "Days30",  "Days90",
                                                             "Days180", "Days365", "AllTime"};
constexpr std::array<std::string_view, 10> kIconNames = {"Fox",   "Cat",   "Owl",    "Panda", "Penguin",
                                                         "Koala", "Tiger", "Rabbit", "Frog",  "Bear"};
constexpr std::array<std::string_view, 1> kProviderNames = {"Google"};
// Used for error texts alone: read_auth and auth_json spell these names out themselves, so an
// addition here has to be made there too.
constexpr std::array<std::string_view, 2> kAuthNames = {"Password", "OAuth2"};

// The value must be below N, since the lookup checks no bounds. The view points at a string
// literal and so stays valid after the call.
template <typename E, std::size_t N>
std::string_view name_of(E value, const std::array<std::string_view, N>& names) {
  return names[static_cast<std::size_t>(value)];
}

// The name's position becomes the enumeration value: "Tls" is found at index 1 of kSecurityNames
// and is returned as the ConnectionSecurity whose value is 1. The object form {"Tls": null} gives
// the same result.
template <typename E, std::size_t N>
Read<E> read_enum(const Value& value, std::string_view enum_name, const std::array<std::string_view, N>& names) {
  auto index = json_reader::read_unit_variant(value, enum_name, names);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<E>(*index);
}

Read<ConnectionSecurity> read_security(const Value& v) {
  return read_enum<ConnectionSecurity>(v, "ConnectionSecurity", kSecurityNames);
}
Read<RetentionWindow> read_retention(const Value& v) {
  return read_enum<RetentionWindow>(v, "RetentionWindow", kRetentionNames);
}
Read<Icon> read_icon(const Value& v) { return read_enum<Icon>(v, "Icon", kIconNames); }
Read<OAuthProvider> read_provider(const Value& v) {
  return read_enum<OAuthProvider>(v, "OAuthProvider", kProviderNames);
}

// The bound is checked on the 64-bit number before it is narrowed, so 65536 is refused instead of
// wrapping to port 0. Zero itself is accepted.
Read<std::uint16_t> read_port(const Value& v) {
  auto n = json_reader::read_unsigned(v, "u16", 0xFFFF);
  if (!n) return std::unexpected(std::move(n.error()));
  return static_cast<std::uint16_t>(*n);
}

Read<std::uint8_t> read_percent(const Value& v) {
  auto n = json_reader::read_unsigned(v, "u8", 0xFF);
  if (!n) return std::unexpected(std::move(n.error()));
  return static_cast<std::uint8_t>(*n);
}

Read<Uuid> read_uuid(const Value& v) {
  if (v.kind != json_reader::Kind::String)
    return std::unexpected(json_reader::invalid_type(v, "a formatted UUID string"));
  auto id = Uuid::parse(v.string);
  if (!id) return std::unexpected(json_reader::error_at(v.at, "UUID parsing failed: " + id.error()));
  return *id;
}

Read<std::optional<std::string>> read_optional_string(const Value& v) {
  return json_reader::read_nullable(v, json_reader::read_string);
}

// The table's callbacks write into `out`, so it has to be declared first and stay alive until
// read_record is done. Table order is also the order of the array form: ["h", 993, "Tls", "u"]
// fills host, port, security and username.
Read<ImapConfig> read_imap(const Value& v) {
  ImapConfig out;
  const Field fields[] = {
      {"host", false, false, json_reader::into(out.host, json_reader::read_string)},
      {"port", false, false, json_reader::into(out.port, read_port)},
      {"security", false, false, json_reader::into(out.security, read_security)},
      {"username", false, false, json_reader::into(out.username, json_reader::read_string)},
  };
  if (auto read = read_record(v, {"struct ImapConfig", "struct ImapConfig with 4 elements"}, fields); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return out;
}

Read<SmtpConfig> read_smtp(const Value& v) {
  SmtpConfig out;
  const Field fields[] = {
      {"host", false, false, json_reader::into(out.host, json_reader::read_string)},
      {"port", false, false, json_reader::into(out.port, read_port)},
      {"security", false, false, json_reader::into(out.security, read_security)},
      {"username", false, false, json_reader::into(out.username, json_reader::read_string)},
      {"from", false, false, json_reader::into(out.from, read_email_address)},
  };
  // The element count in this text is written by hand and must follow the table's length.
  if (auto read = read_record(v, {"struct SmtpConfig", "struct SmtpConfig with 5 elements"}, fields); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return out;
}

Read<std::optional<SmtpConfig>> read_optional_smtp(const Value& v) { return json_reader::read_nullable(v, read_smtp); }

// The body of {"OAuth2": ...}: {"provider": ...} or [provider].
Read<AuthMethod> read_oauth2_body(const Value& v) {
  // This starting value does not survive a successful read: the field is required in both forms,
  // so {} and [] are errors.
  OAuthProvider provider = OAuthProvider::Google;
  const Field fields[] = {{"provider", false, false, json_reader::into(provider, read_provider)}};
  const RecordShape shape{"struct variant AuthMethod::OAuth2", "struct variant AuthMethod::OAuth2 with 1 element"};
  if (auto read = read_record(v, shape, fields); !read) return std::unexpected(std::move(read.error()));
  return AuthMethod::oauth2(provider);
}

// Accepts "Password", {"Password": null}, {"OAuth2": {"provider": "Google"}} and {"OAuth2":
// ["Google"]}.
Read<AuthMethod> read_auth(const Value& v) {
  if (v.kind == json_reader::Kind::String) {
    if (v.string == "Password") return AuthMethod::password();
    if (v.string == "OAuth2") {
      // The provider cannot be left out.
      return std::unexpected(json_reader::error_at(v.at, "invalid type: unit variant, expected struct variant"));
    }
    return std::unexpected(json_reader::unknown_variant(v.at, v.string, kAuthNames));
  }
  if (v.kind != json_reader::Kind::Object || v.members.size() != 1) {
    // Refused the way a plain enumeration refuses it, with the same texts.
    auto index = json_reader::read_unit_variant(v, "AuthMethod", kAuthNames);
    // read_unit_variant accepts a string or a one-member object, and neither gets here, so its
    // error is what gets returned; the other branch merely gives the expression a value for both
    // outcomes.
    return std::unexpected(index ? json_reader::invalid_type(v, "enum AuthMethod") : std::move(index.error()));
  }
  const json_reader::Member& member = v.members[0];
  if (member.key == "OAuth2") return read_oauth2_body(member.value);
  if (member.key != "Password") return std::unexpected(json_reader::unknown_variant(member.at, member.key, kAuthNames));
  if (!member.value.is_null()) return std::unexpected(json_reader::invalid_type(member.value, "unit"));
  return AuthMethod::password();
}

ordered_json imap_json(const ImapConfig& imap) {
  ordered_json j = ordered_json::object();
  j["host"] = imap.host;
  j["port"] = imap.port;
  j["security"] = name_of(imap.security, kSecurityNames);
  j["username"] = imap.username;
  return j;
}

ordered_json smtp_json(const SmtpConfig& smtp) {
  ordered_json j = ordered_json::object();
  j["host"] = smtp.host;
  j["port"] = smtp.port;
  j["security"] = name_of(smtp.security, kSecurityNames);
  j["username"] = smtp.username;
  j["from"] = json_form::to_json(smtp.from);
  return j;
}

// A method without data becomes a bare string and one with data an object with a single key, two
// of the forms read_auth accepts.
ordered_json auth_json(const AuthMethod& auth) {
  if (!auth.is_oauth2()) return "Password";
  ordered_json body = ordered_json::object();
  body["provider"] = name_of(auth.provider, kProviderNames);
  ordered_json j = ordered_json::object();
  j["OAuth2"] = std::move(body);
  return j;
}

// The whole text is parsed before `read` sees it, so a syntax error near the end is reported ahead
// of a wrong field near the start. The result type is taken from the reader, which lets one
// function serve single records and lists.
template <typename F>
Read<typename std::invoke_result_t<F, const Value&>::value_type> from_text(std::string_view text, F read) {
  auto value = json_reader::parse(text);
  if (!value) return std::unexpected(std::move(value.error()));
  return read(*value);
}

}  // namespace

std::string dump(const nlohmann::ordered_json& json, int indent) {
  // Text from mail headers is not always valid UTF-8; replacing bad bytes
  // keeps writing from failing (the library would throw).
  return json.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

nlohmann::ordered_json to_json(const EmailAddress& address) {
  ordered_json j = ordered_json::object();
  j["address"] = address.address;
  // Both branches are wrapped so that they have one type. A name that is present but empty is
  // written as "", which keeps it distinct from null.
  j["display_name"] = address.display_name ? ordered_json(*address.display_name) : ordered_json(nullptr);
  return j;
}

// Optional settings are written even when they equal the defaults, so a stored account does not
// change if those defaults do.
nlohmann::ordered_json to_json(const Account& account) {
  ordered_json j = ordered_json::object();
  j["id"] = account.id.to_string();
  j["display_name"] = account.display_name;
  j["icon"] = name_of(account.icon, kIconNames);
  ordered_json addresses = ordered_json::array();
  for (const auto& address : account.own_addresses) addresses.push_back(to_json(address));
  j["own_addresses"] = std::move(addresses);
  j["smtp"] = account.smtp ? smtp_json(*account.smtp) : ordered_json(nullptr);
  j["imap"] = imap_json(account.imap);
  j["auth"] = auth_json(account.auth);
  j["retention"] = name_of(account.retention, kRetentionNames);
  j["bubble_width_pct"] = account.bubble_width_pct;
  return j;
}

std::string to_compact(const EmailAddress& address) { return dump(to_json(address), -1); }

std::string to_compact(std::span<const EmailAddress> addresses) {
  ordered_json list = ordered_json::array();
  for (const auto& address : addresses) list.push_back(to_json(address));
  return dump(list, -1);
}

// Leaving out smtp, auth, retention or bubble_width_pct keeps the value `out` was built with. In
// the array form imap is required in sixth place, so smtp before it has to be present, as null if
// there is none, while the last three may be cut off. Null for auth is an error, not a request for
// the default.
std::expected<Account, JsonError> read_account(const json_reader::Value& value) {
  Account out;  // holds the defaults of the optional fields
  const Field fields[] = {
      {"id", false, false, json_reader::into(out.id, read_uuid)},
      {"display_name", false, false, json_reader::into(out.display_name, json_reader::read_string)},
      {"icon", false, false, json_reader::into(out.icon, read_icon)},
      {"own_addresses", false, false,
       json_reader::into(out.own_addresses,
                         [](const Value& v) { return json_reader::read_list(v, read_email_address); })},
      {"smtp", true, true, json_reader::into(out.smtp, read_optional_smtp)},
      {"imap", false, false, json_reader::into(out.imap, read_imap)},
      {"auth", true, true, json_reader::into(out.auth, read_auth)},
      {"retention", true, true, json_reader::into(out.retention, read_retention)},
      {"bubble_width_pct", true, true, json_reader::into(out.bubble_width_pct, read_percent)},
  };
  if (auto read = read_record(value, {"struct Account", "struct Account with 9 elements"}, fields); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return out;
}

// {"address": "x"} reads with no display name, while ["x"] fails with "invalid length 1, expected
// struct EmailAddress with 2 elements".
std::expected<EmailAddress, JsonError> read_email_address(const json_reader::Value& value) {
  EmailAddress out;
  const Field fields[] = {
      {"address", false, false, json_reader::into(out.address, json_reader::read_string)},
      // Optional as an object member, but the array form must carry it.
      {"display_name", true, false, json_reader::into(out.display_name, read_optional_string)},
  };
  if (auto read = read_record(value, {"struct EmailAddress", "struct EmailAddress with 2 elements"}, fields); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return out;
}

std::expected<EmailAddress, JsonError> email_address_from_text(std::string_view text) {
  return from_text(text, read_email_address);
}

// The lambda fixes the element reader, leaving the one-argument callable that from_text expects.
std::expected<std::vector<EmailAddress>, JsonError> email_addresses_from_text(std::string_view text) {
  return from_text(text, [](const Value& v) { return json_reader::read_list(v, read_email_address); });
}

}  // namespace vandorelle::core::json_form
