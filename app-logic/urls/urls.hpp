#pragma once
// Reading and judging URLs that come from mail: their scheme and host as
// browsers' URL parsers read them, whether the view may load them, whether a
// link may be handed to the desktop, and whether a link's text names another
// site than the one it opens. Decided by the text alone: nothing is looked up.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vandorelle::app_logic::urls {

// --- Scheme ---------------------------------------------------------------
// Read the way browsers' URL parsers do, so a "java&#9;script:" or
// " javascript:" cannot slip past the scheme check.

// The URL as a URL parser reads it: C0 controls and spaces trimmed at both
// ends, tabs and line breaks removed everywhere.
std::string parser_input(std::string_view url);

// The lower-case scheme of `url` (an attribute value with its character
// references already decoded), or nothing for a relative URL.
std::optional<std::string> url_scheme(std::string_view url);

// The length of "scheme://" at the very start of `text`, or 0. Stricter than
// `url_scheme`: no spaces or tabs are skipped, for text shown to the user.
std::size_t authority_prefix(std::string_view text);

// Absolute URLs whose scheme is on the allow-list and that name no host or
// one that `host_allowed` accepts. The view is a local file: a relative or
// scheme-relative URL would resolve against file:// and read the user's
// files, and a local host would reach the user's own services.
bool url_allowed(std::string_view url);

// --- Host -----------------------------------------------------------------

// The host part, as written, of what follows "scheme:" in a URL whose
// scheme has an authority: leading slashes and backslashes skipped, user
// information and port removed.
std::string_view authority_host(std::string_view after_scheme);

// The host, as written (percent-encoded as it stands, IPv6 literals in their
// brackets), of a URL whose scheme names one: http, https and ftp always, any
// other scheme when "//" follows its colon. Nothing for a URL without an
// authority (mailto:, tel:, a relative URL); empty for an authority without
// a host.
std::optional<std::string> url_host(std::string_view url);

// The lower-case host of an http or https URL (IPv6 literals keep their
// brackets), or nothing when the URL has another scheme, no host, or a host
// that is not plain ASCII once percent-decoded.
std::optional<std::string> web_url_host(std::string_view url);

// Names every system maps to the machine itself (localhost and its
// subdomains, localhost.localdomain, ip6-localhost, ip6-loopback, with any
// number of trailing dots), and addresses that are not public: unspecified,
// loopback, private, shared (100.64/10), link-local, benchmarking
// (198.18/15), multicast and reserved ones, IPv4 and IPv6 alike (an IPv6
// address holding an IPv4 one counts as that one), in any numeric form a
// browser accepts ("2130706433", "0x7f.1", "[::ffff:127.0.0.1]"). A numeric
// host the address parser refuses counts as local too: it is never shown
// anyway. `host` is a host as `web_url_host` gives it.
bool host_is_local(std::string_view host);

// Whether a URL names no host (`url_host`), or one that is plain ASCII once
// percent-decoded and not local.
bool host_allowed(std::string_view url);

// An absolute http or https URL whose host is not local.
bool public_web_url(std::string_view url);

// Whether the URL's host is not plain ASCII once percent-decoded, so that it
// can draw exactly like another, well-known name.
bool lookalike_host(std::string_view url);

// A host as written, in the form shown to the user: percent-decoded,
// non-ASCII names in their ASCII (IDNA) form, lower-case, without trailing
// dots; what cannot be converted keeps its bytes beyond ASCII as "%XY".
std::string shown_host(std::string_view written);

// The URL as a URL parser reads it with its host in the form `shown_host`
// gives when it is not plain ASCII: what a link's tooltip shows.
std::string shown_link(std::string_view url);

// Whether `text` holds only ASCII.
bool plain_ascii(std::string_view text);

// --- Links handed to the desktop --------------------------------------------

// The URL as a URL parser reads it (leading and trailing control characters
// and spaces removed, tabs and line breaks removed anywhere) when its scheme
// is http, https or mailto in any case (a mailto link reduced to what
// safe_mailto keeps); otherwise the reason it is refused.
std::expected<std::string, std::string> openable_link(std::string_view url);

// What of a mailto link is handed to the desktop: the recipients, the
// subject and the body. Every other field (attach, attachment, bcc, any
// header) would let a sender attach the user's files or copy the mail to
// someone the user does not see, so it is dropped.
// `url` is a mailto URL (scheme in any case). The result holds its address
// part and its to, cc, subject and body fields, re-encoded; recipients and
// subject end at their first line break, NUL or other character that names
// may not hold (core/text_marks.hpp), so no header can be injected.
std::string safe_mailto(std::string_view url);

// --- Misleading links -------------------------------------------------------
// Whether a link's text names another site than the one its target opens,
// as in a link reading "https://www.example-bank.com/" that leads to
// "https://www.example-bank.com.attacker.example/".

// The host the link really opens (in the form `shown_host` gives; the
// whole target when it has no host) when the target's host is not plain
// ASCII (`lookalike_host`), or when `text` reads as a URL or a host name
// whose host is not the target's; nothing when the target's host is plain
// ASCII and the text reads as neither or names the same host. A leading
// "www." is not counted as a difference.
std::optional<std::string> misleading_link_host(std::string_view text, std::string_view target);

// The host of a URL (`url_host`) in the form `shown_host` gives, or nothing
// when it has none.
std::optional<std::string> link_host(std::string_view url);

}  // namespace vandorelle::app_logic::urls
