#pragma once
// Debug form of a text for error and log messages: in double quotes, with
// quotes, backslashes and control characters escaped, so that outside text
// cannot break the line it is shown in.

#include <string>
#include <string_view>

namespace vandorelle::mailer {

std::string debug_quoted(std::string_view text);

}  // namespace vandorelle::mailer
