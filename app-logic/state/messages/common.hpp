#pragma once
// Types shared by the payloads of the application messages.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model.hpp"

namespace vandorelle::app_logic::state {

using core::Uuid;
using core::model::Conversation;
using core::model::EmailAddress;
using MailMessage = core::model::Message;

// "success or error text"
using Outcome = std::expected<void, std::string>;

namespace accounts {

// Why an account load failed.
struct LoadError {
  std::string message;        // display text of the failure
  bool auth_expired = false;  // the provider reported an authentication failure
};

}  // namespace accounts

}  // namespace vandorelle::app_logic::state
