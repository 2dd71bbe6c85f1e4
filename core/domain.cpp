#include "core/domain.hpp"

#include <libpsl.h>

#include <algorithm>
#include <vector>

#include "core/text.hpp"

namespace vandorelle::core::domain {
namespace {

// The newest public-suffix list on the system (the packaged one when it is
// newer than libpsl's built-in copy). Created once and never freed; lookups
// only read it, so it is shared by all threads.
const psl_ctx_t* suffix_list() {
  static const psl_ctx_t* const list = []() -> const psl_ctx_t* {
    if (const psl_ctx_t* latest = psl_latest(nullptr)) return latest;
    return psl_builtin();
  }();
  return list;
}

enum class Tail { Registrable, Suffix };

// Looks a name up on its ASCII-lower-cased form (libpsl wants lower case;
// "Co.Uk" is not matched as "co.uk") and maps the answer back to the same
// tail of `name`. A trailing dot is handled by libpsl itself: the suffix of
// "example.com." is "com.". Names with NUL bytes are not looked up, since the
// C API would see a shorter name.
std::optional<std::string_view> lookup(std::string_view name, Tail which) {
  const psl_ctx_t* list = suffix_list();
  if (list == nullptr || name.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string lower = text::ascii_lower(name);
  const char* tail = which == Tail::Registrable ? psl_registrable_domain(list, lower.c_str())
                                                : psl_unregistrable_domain(list, lower.c_str());
  if (tail == nullptr || *tail == '\0') return std::nullopt;
  return name.substr(static_cast<std::size_t>(tail - lower.c_str()));
}

std::optional<std::string_view> registrable_domain(std::string_view name) { return lookup(name, Tail::Registrable); }

std::optional<std::string_view> public_suffix(std::string_view name) { return lookup(name, Tail::Suffix); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `word` is lower-case; `s` matches it whatever the case of its ASCII letters.
bool equals_folded(std::string_view s, std::string_view word) {
  return s.size() == word.size() &&
         std::equal(s.begin(), s.end(), word.begin(), [](char a, char b) { return ascii_lower(a) == b; });
}

template <std::size_t N>
bool is_word_of(std::string_view token, const std::array<std::string_view, N>& words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return equals_folded(token, w); });
}

// The non-empty pieces of `s` between any of the separator characters.
std::vector<std::string_view> tokens(std::string_view s, std::string_view separators) {
  std::vector<std::string_view> out;
  std::size_t begin = 0;
  while (begin <= s.size()) {
    std::size_t end = std::min(s.find_first_of(separators, begin), s.size());
    if (end > begin) out.push_back(s.substr(begin, end - begin));
    begin = end + 1;
  }
  return out;
}

}  // namespace

std::optional<std::string> relay_target(std::string_view address) {
  const std::string_view trimmed = text::trim(address);
  const std::size_t at = trimmed.find('@');
  if (at == std::string_view::npos || !equals_folded(trimmed.substr(at + 1), PRIVATE_RELAY_DOMAIN)) {
    return std::nullopt;
  }
  const std::string local = text::ascii_lower(trimmed.substr(0, at));
  const std::size_t mark = local.find("_at_");
  if (mark == std::string::npos) return std::nullopt;
  const std::string_view user = std::string_view(local).substr(0, mark);
  const std::string_view rest = std::string_view(local).substr(mark + 4);
  std::string piece(rest.substr(0, rest.find("_2f")));
  if (user.empty() || piece.empty()) return std::nullopt;
  std::replace(piece.begin(), piece.end(), '_', '.');
  std::string decoded;
  decoded.reserve(user.size() + 1 + piece.size());
  decoded.append(user).append("@").append(piece);
  return decoded;
}

EmailAddress relay_decode(const EmailAddress& address) {
  if (auto decoded = relay_target(address.address)) return EmailAddress{std::move(*decoded), address.display_name};
  return address;
}

bool is_role_local_part(std::string_view local_part) {
  const auto parts = tokens(local_part, "+-._");
  return std::any_of(parts.begin(), parts.end(), [](std::string_view t) { return is_word_of(t, ROLE_WORDS); });
}

bool is_shared_provider(std::string_view domain) {
  const std::string folded = text::fold(domain);
  return std::find(SHARED_PROVIDERS.begin(), SHARED_PROVIDERS.end(), folded) != SHARED_PROVIDERS.end();
}

std::string brand_core(std::string_view domain) {
  std::string_view base = domain;
  if (auto suffix = public_suffix(domain)) base.remove_suffix(suffix->size());
  while (!base.empty() && base.back() == '.') base.remove_suffix(1);
  std::string core;
  for (std::string_view token : tokens(base, "-.")) {
    if (is_word_of(token, SERVICE_WORDS)) continue;
    if (!core.empty()) core += '-';
    core += token;
  }
  return core.empty() ? std::string(domain) : core;
}

namespace {

DomainParts domain_parts(std::string_view host) {
  const auto registrable = registrable_domain(host);
  if (!registrable || is_shared_provider(*registrable)) return {};
  return {std::string(*registrable), brand_core(*registrable)};
}

// `domain_of(host)` gives the DomainParts of the text after the "@".
template <class DomainOf>
KeyParts make_key_parts(const EmailAddress& address, DomainOf&& domain_of) {
  KeyParts parts;
  auto decoded = relay_target(address.address);
  parts.address_key = text::fold(decoded ? *decoded : address.address);
  const std::string_view key = parts.address_key;
  const std::size_t at = key.find('@');
  if (at == std::string_view::npos || at + 1 == key.size()) return parts;
  const DomainParts& domain = domain_of(key.substr(at + 1));
  if (domain.registrable.empty()) return parts;
  parts.registrable = domain.registrable;
  parts.brand = domain.brand;
  parts.role = is_role_local_part(key.substr(0, at));
  return parts;
}

}  // namespace

KeyParts key_parts(const EmailAddress& address) { return make_key_parts(address, domain_parts); }

KeyParts KeyPartsCache::key_parts(const EmailAddress& address) {
  return make_key_parts(address, [this](std::string_view host) -> const DomainParts& {
    auto it = domains_.find(std::string(host));
    if (it == domains_.end()) it = domains_.emplace(std::string(host), domain_parts(host)).first;
    return it->second;
  });
}

const std::string& KeyParts::key(const SiblingBrands& siblings) const {
  if (has_brand() && (role || (!siblings.empty() && siblings.contains(brand)))) return brand;
  return address_key;
}

std::string grouping_key(const EmailAddress& address) { return grouping_key_with_siblings(address, {}); }

std::string grouping_key_with_siblings(const EmailAddress& address, const SiblingBrands& siblings) {
  return key_parts(address).key(siblings);
}

void SiblingBrandIndex::add(const EmailAddress& address) { add(key_parts(address)); }

void SiblingBrandIndex::add(const KeyParts& parts) {
  if (parts.has_brand()) domains_by_brand_[parts.brand].insert(parts.registrable);
}

SiblingBrands SiblingBrandIndex::brands() const {
  SiblingBrands out;
  for (const auto& [brand, domains] : domains_by_brand_) {
    if (domains.size() >= 2) out.insert(brand);
  }
  return out;
}

SiblingBrands index_sibling_brand_cores(std::span<const EmailAddress> addresses) {
  SiblingBrandIndex index;
  for (const EmailAddress& address : addresses) index.add(address);
  return index.brands();
}

}  // namespace vandorelle::core::domain
