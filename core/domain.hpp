#pragma once
// Correspondent keys: the text under which one address's mail is grouped.
// A private person is keyed by the address; the role addresses of a company
// (no-reply, billing, support...) by the brand core of its domain, so that a
// company's automated mail lands in one conversation. Addresses at public
// webmail and consumer ISP domains are always keyed by the whole address,
// since there the domain says nothing about who writes.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/model.hpp"

namespace vandorelle::core::domain {

using model::EmailAddress;

// Tokens that mark a role or automated local part.
inline constexpr std::array<std::string_view, 57> ROLE_WORDS = {
    "noreply",      "donotreply", "reply",           "admin",        "administrator", "webmaster", "postmaster",
    "hostmaster",   "ticket",     "tickets",         "service",      "services",      "enews",     "news",
    "newsletter",   "digest",     "updates",         "infos",        "info",          "contact",   "sales",
    "email",        "mail",       "offers",          "promo",        "secure",        "security",  "support",
    "account",      "accounts",   "billing",         "invoice",      "invoices",      "statement", "statements",
    "payment",      "payments",   "receipt",         "receipts",     "orders",        "booking",   "bookings",
    "reservations", "alerts",     "alert",           "notification", "notifications", "survey",    "surveys",
    "feedback",     "customer",   "customerservice", "help",         "helpdesk",      "hello",     "team",
    "office"};

// Domain-label tokens that name a company's mail service rather than the
// company; dropped when a brand core is made. Each is also a role word.
inline constexpr std::array<std::string_view, 27> SERVICE_WORDS = {
    "ticket", "tickets", "service",      "services",      "enews",  "news",    "newsletter", "infos",   "info",
    "email",  "mail",    "noreply",      "offers",        "promo",  "secure",  "support",    "account", "accounts",
    "alerts", "alert",   "notification", "notifications", "survey", "surveys", "customer",   "help",    "helpdesk"};

// Public mail services where unrelated people hold addresses, so that the
// domain says nothing about who writes.
inline constexpr std::array<std::string_view, 24> SHARED_PROVIDERS = {
    // Large international webmail: main, alternative, legacy and country domains.
    "gmail.com", "googlemail.com", "outlook.com", "outlook.fr", "hotmail.com", "hotmail.fr", "hotmail.co.uk",
    "live.com", "live.fr", "msn.com", "yahoo.com", "yahoo.fr", "ymail.com", "icloud.com", "me.com", "mac.com",
    "aol.com", "proton.me", "protonmail.com",
    // French internet access providers and the postal service.
    "orange.fr", "wanadoo.fr", "free.fr", "sfr.fr", "laposte.net"};

// The domain of a mail-hiding service's private relay addresses, whose local
// part encodes the real sender: "user_at_example_com" (optionally followed by
// "_2f" and a tail that is dropped).
inline constexpr std::string_view PRIVATE_RELAY_DOMAIN = "privaterelay.appleid.com";

// Brand cores seen under two or more registrable domains in one grouping run.
using SiblingBrands = std::unordered_set<std::string>;

// The real sender behind a private relay address (lower-cased, trimmed, with
// the argument's display name), or an exact copy of the argument.
EmailAddress relay_decode(const EmailAddress& address);
// The decoded address text when `address` is a decodable relay address.
std::optional<std::string> relay_target(std::string_view address);

// True when a token of the local part (split at "+", "-", "." and "_")
// is one of ROLE_WORDS, compared case-insensitively in ASCII.
bool is_role_local_part(std::string_view local_part);
// True when the trimmed, lower-cased domain is exactly a shared provider.
bool is_shared_provider(std::string_view domain);
// The company name in a registrable domain: the labels in front of its public
// suffix, split at "-" and ".", without service words, joined by "-".
// A domain with nothing left is returned unchanged.
std::string brand_core(std::string_view domain);

// Grouping key without sibling brands: the brand core for a role address at
// a company domain, otherwise the address trimmed and lower-cased.
std::string grouping_key(const EmailAddress& address);
// Grouping key where every address of a sibling brand is keyed by the brand.
std::string grouping_key_with_siblings(const EmailAddress& address, const SiblingBrands& siblings);

// What the key of one address depends on, computed once so that callers
// keying many addresses can memoise it per folded address.
struct KeyParts {
  std::string address_key;  // relay-decoded address, trimmed and lower-cased
  // Registrable domain and its brand core; empty when the address has none or
  // is at a shared provider (then it is never keyed by brand).
  std::string registrable;
  std::string brand;
  bool role = false;

  bool has_brand() const { return !registrable.empty(); }
  // The grouping key under the given sibling brands.
  const std::string& key(const SiblingBrands& siblings) const;
};

KeyParts key_parts(const EmailAddress& address);

// The company part of a domain: its registrable domain and brand core, both
// empty when it has none or is a shared provider.
struct DomainParts {
  std::string registrable;
  std::string brand;
};

// key_parts that remembers each domain's public-suffix lookups, for keying
// many addresses in one run. Not shared between threads.
class KeyPartsCache {
 public:
  KeyParts key_parts(const EmailAddress& address);

 private:
  std::unordered_map<std::string, DomainParts> domains_;
};

// Collects which registrable domains each brand core shows up under.
class SiblingBrandIndex {
 public:
  void add(const EmailAddress& address);
  void add(const KeyParts& parts);
  // Brand cores seen under two or more distinct registrable domains.
  SiblingBrands brands() const;

 private:
  std::unordered_map<std::string, std::unordered_set<std::string>> domains_by_brand_;
};

SiblingBrands index_sibling_brand_cores(std::span<const EmailAddress> addresses);

}  // namespace vandorelle::core::domain
