#pragma once
// The JSON form of the model records: accounts (inside "config.json") and
// address lists (the store's from_json / to_json / cc_json columns).

#include <expected>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_reader.hpp"
#include "core/model.hpp"

namespace vandorelle::core::json_form {

using json_reader::JsonError;
using model::Account;
using model::EmailAddress;

// Writers: every key, in the record's declared order (absent values as null).
nlohmann::ordered_json to_json(const Account& account);
nlohmann::ordered_json to_json(const EmailAddress& address);

// JSON text of a written record: compact with indent -1, pretty with 2.
// Bytes that are not UTF-8 are written as U+FFFD instead of failing.
std::string dump(const nlohmann::ordered_json& json, int indent);

// Compact text without white space, as the store keeps it.
std::string to_compact(const EmailAddress& address);
std::string to_compact(std::span<const EmailAddress> addresses);

// Readers of one already-parsed value (positions come from the value).
std::expected<Account, JsonError> read_account(const json_reader::Value& value);
std::expected<EmailAddress, JsonError> read_email_address(const json_reader::Value& value);

// Readers of one column's text: the value followed only by white space.
std::expected<EmailAddress, JsonError> email_address_from_text(std::string_view text);
std::expected<std::vector<EmailAddress>, JsonError> email_addresses_from_text(std::string_view text);

}  // namespace vandorelle::core::json_form
