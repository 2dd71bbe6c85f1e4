#pragma once
// The sanitiser of received HTML: the mail's markup becomes a stand-alone
// document holding only allow-listed elements, attributes and URL schemes,
// written by our own serializer. This is the security boundary between a
// hostile sender and the browser that shows the message.

#include <string>
#include <string_view>

namespace vandorelle::app_logic::sanitizer {

// The sanitised stand-alone document. Sanitising the result again returns it
// unchanged.
std::string sanitize_email_html(std::string_view html);

}  // namespace vandorelle::app_logic::sanitizer
