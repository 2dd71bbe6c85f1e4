/*
 * Checks how a mail address is turned into the key its messages are grouped by. A relay address is
 * decoded first, the local part is matched against role words, the domain is reduced to a brand,
 * and the key is then the folded address or that brand. The table-driven tests print the failing
 * input with each mismatch. The last tests add sibling brands, which are collected from a list of
 * addresses and then handed to the keying function, where they widen what is keyed by brand.
 */
#include "core/domain.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace vandorelle::core::domain {
namespace {

EmailAddress addr(std::string a, std::optional<std::string> name = std::nullopt) {
  return EmailAddress{std::move(a), std::move(name)};
}

// Takes the domain from the constant, so that a case spells out only the local part that is to be
// decoded.
std::string relay(std::string_view local) { return std::string(local) + "@" + std::string(PRIVATE_RELAY_DOMAIN); }

TEST(DomainTables, AreConsistent) {
  // Service words have to be a subset of the role words. The reverse is not required: a role word
  // need not be dropped from a brand.
  for (auto word : SERVICE_WORDS) {
    EXPECT_NE(std::find(ROLE_WORDS.begin(), ROLE_WORDS.end(), word), ROLE_WORDS.end()) << word;
  }
  // A set keeps one copy of each word, so a smaller set than table means a duplicate entry.
  EXPECT_EQ(std::set<std::string_view>(ROLE_WORDS.begin(), ROLE_WORDS.end()).size(), ROLE_WORDS.size());
  EXPECT_EQ(std::set<std::string_view>(SERVICE_WORDS.begin(), SERVICE_WORDS.end()).size(), SERVICE_WORDS.size());
  EXPECT_EQ(PRIVATE_RELAY_DOMAIN.size(), 24u);
}

TEST(DomainTables, SharedProvidersAreDistinctRegistrableDomains) {
  EXPECT_EQ(std::set<std::string_view>(SHARED_PROVIDERS.begin(), SHARED_PROVIDERS.end()).size(), 24u);
  for (auto provider : SHARED_PROVIDERS) {
    // Were a name a subdomain or a public suffix, its role addresses would
    // slip through to brand keys.
    const std::string role = "noreply@mail." + std::string(provider);
    EXPECT_EQ(grouping_key(addr(role)), role) << provider;
    EXPECT_TRUE(is_shared_provider(provider));
  }
}

TEST(RelayDecode, DecodesTheSenderOrReturnsAnExactCopy) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {relay("anna_at_zelkova_com"), "anna@zelkova.com"},
      {"  Anna_At_Zelkova_Com@PrivateRelay.AppleID.COM ", "anna@zelkova.com"},
      {relay("anna_at_zelkova_com_2fxyz_at_q"), "anna@zelkova.com"},
      {relay("first_name_at_mail_zelkova_co_uk"), "first_name@mail.zelkova.co.uk"},
      {relay("a_at_b_at_c_com"), "a@b.at.c.com"},
      // Not decodable: returned as given, case and spaces included.
      {" Anna@" + std::string(PRIVATE_RELAY_DOMAIN), " Anna@" + std::string(PRIVATE_RELAY_DOMAIN)},
      {relay("_at_zelkova_com"), relay("_at_zelkova_com")},
      {relay("anna_at__2fzelkova_com"), relay("anna_at__2fzelkova_com")},
      {relay("anna_at_"), relay("anna_at_")},
      {"Anna_at_zelkova_com@mx." + std::string(PRIVATE_RELAY_DOMAIN),
       "Anna_at_zelkova_com@mx." + std::string(PRIVATE_RELAY_DOMAIN)},
      {relay("anna_at_zelkova_com") + ".", relay("anna_at_zelkova_com") + "."},
      {"anna_at_zelkova_com", "anna_at_zelkova_com"},
  };
  for (const auto& c : cases) {
    const EmailAddress once = relay_decode(addr(c.in, "Anna"));
    EXPECT_EQ(once.address, c.out) << c.in;
    EXPECT_EQ(once.display_name, "Anna") << c.in;
    // A decoded address is no longer at the relay domain and an undecodable one comes back as it
    // was, so a second pass must change nothing.
    EXPECT_EQ(relay_decode(once).address, once.address) << "decoding twice: " << c.in;
  }
  // A missing display name stays missing; decoding does not invent one from the local part.
  EXPECT_EQ(relay_decode(addr(relay("anna_at_zelkova_com"))).display_name, std::nullopt);
}

TEST(RoleLocalPart, MatchesWholeTokensOnly) {
  struct Case {
    std::string_view local;
    bool role;
  };
  // Separators such as dot, hyphen, underscore and plus split the local part into tokens, and case
  // is ignored. "newsroom" and "infobox" merely begin with a role word, so they stay personal, and
  // "..--" has no token at all.
  const Case cases[] = {
      {"noreply", true},     {"no-reply", true},         {"NoReply", true},      {"info+orders", true},
      {"team_lead", true},   {"customer.service", true}, {"do-not-reply", true}, {"newsroom", false},
      {"john.smith", false}, {"infobox", false},         {"..--", false},        {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_role_local_part(c.local), c.role) << c.local;
}

TEST(SharedProvider, MatchesTheWholeFoldedName) {
  // Surrounding white space and case are folded away, but a subdomain or a trailing dot makes it
  // another name.
  EXPECT_TRUE(is_shared_provider(" GMail.COM\t"));
  EXPECT_TRUE(is_shared_provider("laposte.net"));
  EXPECT_FALSE(is_shared_provider("mail.gmail.com"));
  EXPECT_FALSE(is_shared_provider("gmail.com."));
  EXPECT_FALSE(is_shared_provider("zelkova.com"));
}

TEST(BrandCore, TakesTheLabelBeforeThePublicSuffixWithoutServiceWords) {
  struct Case {
    std::string_view domain, core;
  };
  // The public suffix is cut off, the rest is split at dots and hyphens, service words are dropped
  // and what remains is joined with hyphens. So "news-zelkova-mail.co.uk" loses "co.uk", then
  // "news" and "mail", and leaves "zelkova"; "shop" is not a service word, so "shop.zelkova.com"
  // gives "shop-zelkova". A name that is itself a public suffix comes back whole.
  const Case cases[] = {
      {"zelkova.com", "zelkova"},
      {"zelkova-news.com", "zelkova"},
      {"news-zelkova-mail.co.uk", "zelkova"},
      {"zelkova-shop.fr", "zelkova-shop"},
      {"zelkova.com.", "zelkova"},
      {"Zelkova-News.COM", "Zelkova"},  // suffix found case-insensitively, case kept
      {"Zelkova.CO.UK", "Zelkova"},
      {"support-news.com", "support-news.com"},  // nothing left: the domain itself
      {"mail.zelkova.com", "zelkova"},
      {"shop.zelkova.com", "shop-zelkova"},
      {"zelkova.kawasaki.jp", "zelkova.kawasaki.jp"},  // wildcard rule: the whole name is a suffix
      {"com", "com"},
      {"co.uk", "co.uk"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(brand_core(c.domain), c.core) << c.domain;
}

TEST(GroupingKey, KeysPeopleByAddressAndCompanyRolesByBrand) {
  struct Case {
    std::string address, key;
  };
  const Case cases[] = {
      {"anna.berg@zelkova.com", "anna.berg@zelkova.com"},
      {" Anna.Berg@ZELKOVA.com\u00a0", "anna.berg@zelkova.com"},
      {"J\u00c9R\u00d4ME@Zelkova.com", "j\u00c9r\u00d4me@zelkova.com"},  // only ASCII folded
      {"no-reply@zelkova.com", "zelkova"},
      {" NoReply@Zelkova.COM ", "zelkova"},
      {"billing@mail.zelkova.co.uk", "zelkova"},
      {"info+orders@news-zelkova-mail.de", "zelkova"},
      {"orders@zelkova-shop.fr", "zelkova-shop"},
      {"hello@support-news.com", "support-news.com"},
      {"noreply@zelkova.com.", "zelkova"},
      {"newsroom@zelkova.com", "newsroom@zelkova.com"},
      {"noreply@gmail.com", "noreply@gmail.com"},
      {"support@hotmail.co.uk", "support@hotmail.co.uk"},
      {"noreply@mail.orange.fr", "noreply@mail.orange.fr"},
      {"noreply@co.uk", "noreply@co.uk"},  // the domain is a public suffix
      {"info@localhost", "info@localhost"},
      {"noreply", "noreply"},
      {"NoReply@", "noreply@"},
      {"", ""},
      {relay("noreply_at_zelkova_de_2fx1"), "zelkova"},
      {relay("anna_at_zelkova_de"), "anna@zelkova.de"},
      {"Info@" + std::string(PRIVATE_RELAY_DOMAIN), "appleid"},  // undecodable: a role at the relay domain
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grouping_key(addr(c.address)), c.key) << c.address;
    // With no sibling brands the two functions must agree on each case.
    EXPECT_EQ(grouping_key_with_siblings(addr(c.address), {}), c.key) << c.address;
  }
}

TEST(GroupingKey, AddressWithNulByteIsNotLookedUp) {
  const std::string with_nul("noreply@zelkova.com\0.evil", 25);
  EXPECT_EQ(grouping_key(addr(with_nul)), with_nul);
}

TEST(GroupingKey, SuffixListIsSharedSafelyByThreads) {
  // Every thread may be the first to use the list: it is loaded once.
  const std::vector<std::string> addresses = {"noreply@mail.zelkova.co.uk", "anna@zelkova.com", "info@co.uk",
                                              "billing@news-ulme.de"};
  const std::vector<std::string> want = {"zelkova", "anna@zelkova.com", "info@co.uk", "ulme"};
  // Sized before the threads start, so the vector never reallocates and each thread writes to an
  // element of its own without a lock.
  std::vector<std::vector<std::string>> got(8);
  std::vector<std::thread> threads;
  for (auto& keys : got) {
    threads.emplace_back([&] {
      for (const auto& a : addresses) keys.push_back(grouping_key(addr(a)));
    });
  }
  // The results may be read only after the join; destroying a thread that is still joinable would
  // also end the program.
  for (auto& t : threads) t.join();
  for (const auto& keys : got) EXPECT_EQ(keys, want);
}

TEST(SiblingBrands, NeedTwoRegistrableDomainsOfOneBrand) {
  struct Case {
    std::vector<std::string> addresses;
    SiblingBrands brands;
  };
  // What counts is the number of different registrable domains behind one brand core, not the
  // number of addresses. zelkova.com with mail.zelkova.com is one domain and gives nothing, while
  // zelkova.com with zelkova.de is two. A bare public suffix and an address without a domain add
  // nothing, and relay addresses count by the domain they decode to.
  const Case cases[] = {
      {{"anna@zelkova.com", "noreply@zelkova.de"}, {"zelkova"}},
      {{"anna@zelkova.com", "billing@zelkova.co.uk", "x@mail.zelkova.fr"}, {"zelkova"}},
      {{"anna@zelkova.com", "noreply@zelkova.com", "x@mail.zelkova.com"}, {}},
      {{"anna@zelkova.com"}, {}},
      {{"anna@hotmail.com", "anna@hotmail.fr"}, {}},  // shared providers never count
      {{"x@co.uk", "y@zelkova.co.uk"}, {}},
      {{relay("anna_at_zelkova_com"), "info@zelkova-news.de"}, {"zelkova"}},
      {{"zelkova", "zelkova@", "a@zelkova.com"}, {}},
      {{"a@zelkova.com", "b@ZELKOVA.COM."}, {"zelkova"}},  // the dot makes another name
  };
  for (const auto& c : cases) {
    std::vector<EmailAddress> list;
    for (const auto& a : c.addresses) list.push_back(addr(a));
    EXPECT_EQ(index_sibling_brand_cores(list), c.brands) << c.addresses.front();
  }
}

TEST(SiblingBrands, KeyEveryAddressOfTheBrandByTheBrand) {
  // "gmail" and "co.uk" are listed on purpose: even a listed brand must not merge people at a
  // shared provider or at a bare public suffix.
  const SiblingBrands siblings = {"zelkova", "gmail", "co.uk"};
  struct Case {
    std::string address, key;
  };
  // A listed brand covers personal addresses and subdomains, but the core has to match whole, so
  // "zelkova-shop" is not "zelkova". Role addresses of brands not listed still get their brand.
  const Case cases[] = {
      {"anna@zelkova.com", "zelkova"},
      {"Anna@Mail.Zelkova.de", "zelkova"},
      {"anna@zelkova-shop.com", "anna@zelkova-shop.com"},
      {"anna@gmail.com", "anna@gmail.com"},
      {"anna@co.uk", "anna@co.uk"},
      {"noreply@other.org", "other"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grouping_key_with_siblings(addr(c.address), siblings), c.key) << c.address;
  }
  // The same person without the sibling set is keyed by address again.
  EXPECT_EQ(grouping_key(addr("anna@zelkova.com")), "anna@zelkova.com");
}

}  // namespace
}  // namespace vandorelle::core::domain
