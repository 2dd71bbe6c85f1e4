/*
 * Holds the one compiled copy of Message's special members and finds a message's name from its
 * variant index.
 */
#include "app-logic/state/message.hpp"

#include <array>

namespace vandorelle::app_logic::state {

Message::Message(const Message&) = default;
Message::Message(Message&&) noexcept = default;
Message& Message::operator=(const Message&) = default;
Message& Message::operator=(Message&&) noexcept = default;
Message::~Message() = default;

std::string_view debug_name(const Message& message) {
#define VANDORELLE_MESSAGE_NAME(name) #name,
  // Expanded from the same list as the variant's types, so names and indexes agree.
  static constexpr std::array kNames = {VANDORELLE_MESSAGES(VANDORELLE_MESSAGE_NAME, VANDORELLE_MESSAGE_NAME)};
#undef VANDORELLE_MESSAGE_NAME
  return kNames[message.value.index()];
}

}  // namespace vandorelle::app_logic::state
