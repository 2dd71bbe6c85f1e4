// Hosts of URLs from mail: which ones the view may reach, and how a host
// that is not plain ASCII is shown and asked about.

#include <gtest/gtest.h>

#include <string>

#include "app-logic/urls/urls.hpp"

namespace vandorelle::app_logic::urls {
namespace {

// Names that resolve to the machine itself and addresses that are not
// public stay out of the view, whatever the scheme that names the host.
TEST(UrlHostTest, LocalAndNonPublicHostsAreRefusedForEveryScheme) {
  const struct {
    std::string url;
    bool allowed;
  } cases[] = {
      // names every system maps to the machine itself, any trailing dots
      {"http://ip6-localhost/", false},
      {"http://IP6-Loopback./", false},
      {"http://localhost.localdomain/", false},
      {"http://localhost../", false},
      {"http://a.b.localhost.../x", false},
      {"http://127.0.0.1../", false},
      {"http://mylocalhost/", true},
      {"http://localhost.example.org/", true},
      // special-use IPv4 ranges, at and just outside their bounds
      {"http://100.64.0.1/", false},
      {"http://100.127.255.255/", false},
      {"http://100.63.255.255/", true},
      {"http://100.128.0.0/", true},
      {"http://198.18.0.1/", false},
      {"http://198.19.255.255/", false},
      {"http://198.17.255.255/", true},
      {"http://198.20.0.0/", true},
      {"http://224.0.0.1/", false},
      {"http://239.255.255.250/", false},
      {"http://240.0.0.1/", false},
      {"http://255.255.255.255/", false},
      {"http://223.255.255.255/", true},
      {"http://0x64400001/", false},   // 100.64.0.1
      {"http://3323068417/", false},   // 198.18.0.1
      {"http://0306.022.0.1/", false}, // 198.18.0.1
      // IPv6, and IPv6 forms that hold an IPv4 address
      {"http://[::ffff:100.64.0.1]/", false},
      {"http://[::ffff:c612:1]/", false},
      {"http://[64:ff9b::7f00:1]/", false},
      {"http://[64:ff9b::808:808]/", true},
      {"http://[64:ff9b:1::1]/", false},
      {"http://[ff02::1]/", false},
      {"http://[100::1]/", false},
      {"http://[::2]/", false},
      {"http://[2606:4700::1111]/", true},
      // every scheme of the allow-list that names a host
      {"ftp://127.0.0.1/x", false},
      {"ftp:localhost/x", false},
      {"FTP:\\\\192.168.0.1\\x", false},
      {"ftps://localhost/", false},
      {"webcal://localhost/cal.ics", false},
      {"webcal://10.0.0.1/cal.ics", false},
      {"webcal://%31%32%37.0.0.1/", false},
      {"webcal://evil.example\\@127.0.0.1/", false},
      {"webcal://", false},
      {"ssh://git@127.0.0.1", false},
      {"irc://[::1]:6667/chan", false},
      {"nntp://ip6-localhost/group", false},
      {"xmpp://192.168.1.1", false},
      {"mms://100.64.1.1/stream", false},
      {"ftp://ftp.example.org/pub", true},
      {"webcal://calendar.example.org/a.ics", true},
      {"ssh://git@example.org", true},
      {"irc://irc.example.net:6697/chan", true},
      // schemes that name no host
      {"mailto:a@localhost", true},
      {"xmpp:user@example.org", true},
      {"news:comp.lang.c", true},
      {"tel:+123", true},
  };
  for (const auto& c : cases) EXPECT_EQ(url_allowed(c.url), c.allowed) << c.url;
  EXPECT_FALSE(public_web_url("http://ip6-localhost/a.png"));
  EXPECT_FALSE(public_web_url("https://198.18.0.1/a.png"));
}

// A host that is not plain ASCII draws like another name; it is shown in
// its ASCII form and the link asks before it opens.
TEST(UrlHostTest, HostsBeyondAsciiAreShownInTheirAsciiForm) {
  const struct {
    std::string url;
    bool lookalike;
    std::string shown;
  } cases[] = {
      {"https://\xd0\xb0pple.com/login", true, "https://xn--pple-43d.com/login"},
      {" https://%D0%B0pple.com/login\n", true, "https://xn--pple-43d.com/login"},
      {"https://user@\xd0\xb0pple.com:8443/x?y", true, "https://user@xn--pple-43d.com:8443/x?y"},
      {"https://\xd0\xb0pple.com@\xd0\xb0pple.com/", true, "https://\xd0\xb0pple.com@xn--pple-43d.com/"},
      {"https://B\xc3\xbc" "cher.example./", true, "https://xn--bcher-kva.example/"},
      {"https://%FF%FE.example/", true, "https://%FF%FE.example/"},
      {"ftp://\xd0\xb0pple.com/pub", true, "ftp://xn--pple-43d.com/pub"},
      {"https://xn--pple-43d.com/", false, "https://xn--pple-43d.com/"},
      {"https://example.org/\xd0\xb0", false, "https://example.org/\xd0\xb0"},
      {"mailto:\xd0\xb0@example.org", false, "mailto:\xd0\xb0@example.org"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lookalike_host(c.url), c.lookalike) << c.url;
    EXPECT_EQ(shown_link(c.url), c.shown) << c.url;
  }
}

}  // namespace
}  // namespace vandorelle::app_logic::urls
