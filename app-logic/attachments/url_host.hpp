#pragma once
// The host a web URL reaches, read as browsers' URL parsers read it, and
// whether that host is the user's own machine or local network. Decided by
// the host text alone: nothing is looked up.

#include <optional>
#include <string>
#include <string_view>

namespace vandorelle::app_logic::attachments {

// The host part, as written, of what follows "scheme:" in a URL whose
// scheme has an authority: leading slashes and backslashes skipped, user
// information and port removed.
std::string_view authority_host(std::string_view after_scheme);

// The lower-case host of an http or https URL (IPv6 literals keep their
// brackets), or nothing when the URL has another scheme, no host, or a host
// that is not plain ASCII once percent-decoded.
std::optional<std::string> web_url_host(std::string_view url);

// localhost and its subdomains, and loopback, private, link-local and
// unspecified addresses in any numeric form a browser accepts
// ("2130706433", "0x7f.1", "[::ffff:127.0.0.1]"). A numeric host the
// address parser refuses counts as local too: it is never shown anyway.
bool host_is_local(std::string_view host);

// An absolute http or https URL whose host is not local.
bool public_web_url(std::string_view url);

}  // namespace vandorelle::app_logic::attachments
