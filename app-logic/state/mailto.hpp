#pragma once
// What of a mailto link is handed to the desktop: the recipients, the
// subject and the body. Every other field (attach, attachment, bcc, any
// header) would let a sender attach the user's files or copy the mail to
// someone the user does not see, so it is dropped.

#include <string>
#include <string_view>

namespace vandorelle::app_logic::state {

// `url` is a mailto URL (scheme in any case). The result holds its address
// part and its to, cc, subject and body fields, re-encoded; recipients and
// subject end at their first CR or LF, so no header can be injected.
std::string safe_mailto(std::string_view url);

}  // namespace vandorelle::app_logic::state
