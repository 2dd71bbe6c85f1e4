/*
 * Checks domain_of on two tables: refused addresses must come back unchanged inside
 * InvalidAddress, and accepted ones must give both the display and the ASCII form.
 */
#include "providers/autoconfig/domain.hpp"

#include <gtest/gtest.h>

namespace vandorelle::providers::autoconfig {
namespace {

TEST(DomainOf, RefusesAddressesWithoutUsableDomain) {
  // The addresses stop at different steps: "user@localhost" has no dot, "user@ ." trims to a lone
  // dot and so to empty labels, and "/", "?" and "%" are characters that would change the meaning
  // of a URL.
  for (std::string_view address : {"no-at-sign.example.com", "@example.com", "user@localhost", " user@nodot ", "",
                                   "user@exa mple.com", "user@example.com/../x", "user@ex_ample.com",
                                   "user@-example.com", "user@example..com", "user@example.com.", "user@ .",
                                   "user@example.com?x=1", "user@exa%2fmple.com", "user@[127.0.0.1].com"}) {
    auto domain = domain_of(address);
    ASSERT_FALSE(domain) << address;
    EXPECT_EQ(domain.error(), DiscoveryError::invalid_address(std::string(address)));
  }
  EXPECT_EQ(DiscoveryError::invalid_address("  bad ").text(), "'  bad ' is not a valid email address");
}

TEST(DomainOf, TakesTrimmedLowerCasedTextAfterTheLastAt) {
  // The quoted "a@b" shows that the last "@" decides, and the trailing U+3000 that trimming covers
  // Unicode spaces, not just ASCII ones.
  const struct {
    std::string_view address, display, ascii;
  } cases[] = {
      {"user@example.com", "example.com", "example.com"},
      {"\"a@b\"@Mail.Example.COM \t", "mail.example.com", "mail.example.com"},
      {"user@ BÜCHER.example\u3000", "bücher.example", "xn--bcher-kva.example"},
  };
  for (const auto& c : cases) {
    auto domain = domain_of(c.address);
    ASSERT_TRUE(domain) << c.address;
    EXPECT_EQ(domain->display, c.display);
    EXPECT_EQ(domain->ascii, c.ascii);
  }
}

}  // namespace
}  // namespace vandorelle::providers::autoconfig
