#pragma once
// Whether a link's text names another site than the one its target opens,
// as in a link reading "https://www.example-bank.com/" that leads to
// "https://www.example-bank.com.attacker.example/".

#include <optional>
#include <string>
#include <string_view>

namespace vandorelle::app_logic::state {

// The host the link really opens (in its ASCII form; the whole target when it
// has no host) when `text` reads as a URL or a host name whose host is not
// the target's; nothing when the text reads as neither or names the same
// host. A leading "www." is not counted as a difference.
std::optional<std::string> misleading_link_host(std::string_view text, std::string_view target);

// The host of a URL in its ASCII form, or nothing when it has none.
std::optional<std::string> link_host(std::string_view url);

}  // namespace vandorelle::app_logic::state
