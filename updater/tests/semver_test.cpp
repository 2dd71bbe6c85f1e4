/*
 * Checks which texts parse as versions and how parsed versions compare. Accepted texts must also
 * print back unchanged.
 */
#include "updater/semver.hpp"

#include <gtest/gtest.h>

namespace vandorelle::updater {
namespace {

TEST(Version, ParsesOnlySemanticVersions) {
  for (std::string_view text : {"0.0.0", "1.2.3", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
                                "1.0.0-x-y-z.--", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85",
                                "1.0.0+001", "18446744073709551615.0.0"}) {
    auto v = Version::parse(text);
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(v->to_string(), text);
  }
  // Numeric pre-release parts may not start with a zero, so 1.2.3-01 fails while the build part in
  // 1.0.0+001 passes above. The last number is 2^64, one past the largest accepted value.
  for (std::string_view text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-01", "1.2.3-",
                                "1.2.3+", "1.2.3-a..b", "1.2.3+a..b", " 1.2.3", "1.2.3 ", "v1.2.3", "V1.2.3",
                                "1.2.3-a_b", "-1.2.3", "1.2.x", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(Version::parse(text)) << text;
  }
}

TEST(Version, OrdersByPrecedence) {
  // Numeric parts compare as numbers, so beta.2 comes before beta.11, and they sort below words,
  // so alpha.1 comes before alpha.beta. Build metadata takes part in the order here, although the
  // SemVer standard ignores it for precedence.
  const char* ascending[] = {"0.1.2-beta.1", "0.1.2",          "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                             "1.0.0-beta",   "1.0.0-beta.2",   "1.0.0-beta.11", "1.0.0-rc.1",   "1.0.0",
                             "1.0.0+build.1", "1.0.0+build.2", "1.0.0+build.10", "1.0.1",       "1.2.0",
                             "1.10.0",       "2.0.0"};
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const auto a = *Version::parse(ascending[i]), b = *Version::parse(ascending[i + 1]);
    EXPECT_LT(a, b) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(b, a);
  }
  EXPECT_EQ(*Version::parse("1.0.0+007"), *Version::parse("1.0.0+007"));
}

}  // namespace
}  // namespace vandorelle::updater
