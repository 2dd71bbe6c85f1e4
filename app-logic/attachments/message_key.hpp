#pragma once
// The key that names a message's temporary files.

#include <string>
#include <string_view>

namespace vandorelle::app_logic::attachments {

// SipHash-1-3 (keys zero) over the id's bytes and a final 0xFF byte, as 16
// lower-case hexadecimal digits: the same message always gets the same key.
std::string message_key(std::string_view message_id);

}  // namespace vandorelle::app_logic::attachments
