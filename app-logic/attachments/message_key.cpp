/*
 * Hashes the bytes of a message id with an end byte appended, a value that cannot occur inside
 * valid UTF-8.
 */
#include "app-logic/attachments/message_key.hpp"

#include <cstdint>
#include <vector>

#include "providers/siphash.hpp"

namespace vandorelle::app_logic::attachments {

std::string message_key(std::string_view message_id) {
  std::vector<std::uint8_t> stream(message_id.begin(), message_id.end());
  stream.push_back(0xFF);
  return providers::hex16(providers::siphash13(stream));
}

}  // namespace vandorelle::app_logic::attachments
