#include "core/grouping.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>

#include "core/domain.hpp"
#include "core/text.hpp"

namespace vandorelle::core::grouping {
namespace {

using Id = std::uint32_t;

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

// Interns texts: equal texts get equal ids.
class Interner {
 public:
  Id id(std::string_view text) {
    if (auto it = ids_.find(text); it != ids_.end()) return it->second;
    const Id next = static_cast<Id>(texts_.size());
    texts_.push_back(&ids_.emplace(std::string(text), next).first->first);
    return next;
  }
  const std::string& text(Id id) const { return *texts_[id]; }

 private:
  StringMap<Id> ids_;  // node-based: the keys stay put
  std::vector<const std::string*> texts_;
};

// An address's position in a message: 0 is `from`, then `to`, then `cc`.
std::size_t address_count(const Message& m) { return 1 + m.to.size() + m.cc.size(); }

const EmailAddress& address_at(const Message& m, std::size_t i) {
  if (i == 0) return m.from;
  if (i <= m.to.size()) return m.to[i - 1];
  return m.cc[i - 1 - m.to.size()];
}

// The positions of the message's correspondents. `own(i)` tells whether the
// address at i is one of the user's, `same(i, j)` whether two are equal.
template <class Own, class Same>
void peer_positions(const Message& m, Own own, Same same, std::vector<std::size_t>& out) {
  out.clear();
  const std::size_t n = address_count(m);
  bool took_part = false;
  for (std::size_t i = 0; i < n && !took_part; ++i) took_part = own(i);
  if (!took_part) {
    out.push_back(0);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (own(i)) continue;
    if (std::none_of(out.begin(), out.end(), [&](std::size_t j) { return same(i, j); })) out.push_back(i);
  }
}

std::vector<std::string> folded_own_addresses(const Account& account) {
  std::vector<std::string> out;
  out.reserve(account.own_addresses.size());
  for (const EmailAddress& a : account.own_addresses) out.push_back(text::fold(a.address));
  return out;
}

bool contains(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// Memoises, per distinct address text within one grouping run, its relay
// decoding and its identity (equal ids for addresses equal under
// EmailAddress equality); per identity whether it is the user's and what its
// grouping key is made of.
class Correspondents {
 public:
  explicit Correspondents(const Account& account) : own_(folded_own_addresses(account)) {}

  // Decodes a relay address in place and returns the identity.
  Id resolve(EmailAddress& address) {
    const Seen& seen = lookup(address);
    if (seen.decoded) address.address = *seen.decoded;
    return seen.id;
  }
  // The same for an address of a list: the list's items, which other
  // messages may share, are copied only when one changes.
  Id resolve(SharedList<EmailAddress>& list, std::size_t i) {
    const Seen& seen = lookup(std::as_const(list)[i]);
    if (seen.decoded) list[i].address = *seen.decoded;
    return seen.id;
  }
  // The identity of an address decoded before.
  Id resolve(const EmailAddress& address) { return lookup(address).id; }
  Id resolve(const SharedList<EmailAddress>& list, std::size_t i) { return lookup(list[i]).id; }
  bool is_own(Id id) const { return own_flags_[id]; }
  const domain::KeyParts& parts(Id id, const EmailAddress& address) {
    if (!parts_[id]) parts_[id] = std::make_unique<domain::KeyParts>(cache_.key_parts(address));
    return *parts_[id];
  }

 private:
  struct Seen {
    Id id;
    std::optional<std::string> decoded;
  };

  const Seen& lookup(const EmailAddress& address) {
    auto it = by_raw_.find(address.address);
    if (it == by_raw_.end()) it = by_raw_.emplace(address.address, learn(address.address)).first;
    return it->second;
  }

  Seen learn(std::string_view raw) {
    Seen seen{0, domain::relay_target(raw)};
    seen.id = folded_.id(text::fold(seen.decoded ? *seen.decoded : raw));
    if (seen.id == own_flags_.size()) {
      own_flags_.push_back(contains(own_, folded_.text(seen.id)));
      parts_.emplace_back();
    }
    return seen;
  }

  std::vector<std::string> own_;
  StringMap<Seen> by_raw_;
  Interner folded_;
  std::vector<bool> own_flags_;
  std::vector<std::unique_ptr<domain::KeyParts>> parts_;
  domain::KeyPartsCache cache_;
};

struct Peer {
  Id id;
  const EmailAddress* address;  // into the message, valid until it is moved
};

// Every message's correspondents, stored flat: message i owns
// peers[begin[i], begin[i + 1]).
struct PeerTable {
  std::vector<Peer> peers;
  std::vector<std::size_t> begin;

  std::span<const Peer> of(std::size_t i) const { return {peers.data() + begin[i], begin[i + 1] - begin[i]}; }
};

// The identities of a message's addresses, From first. A changeable message
// gets its relay addresses decoded and from_me recomputed; a shared one was
// prepared so when it was first grouped.
template <class M>
void resolve_all(M& m, Correspondents& people, std::vector<Id>& ids) {
  ids.clear();
  ids.push_back(people.resolve(m.from));
  for (std::size_t i = 0; i < m.to.size(); ++i) ids.push_back(people.resolve(m.to, i));
  for (std::size_t i = 0; i < m.cc.size(); ++i) ids.push_back(people.resolve(m.cc, i));
  if constexpr (!std::is_const_v<M>) m.from_me = people.is_own(ids[0]);
}

// Finds every message's correspondents (decoding first when `owned`: the
// messages were made here and nobody else holds them yet). Trashed messages
// have none in the unified view, which drops them.
PeerTable prepare(const std::vector<MessagePtr>& messages, Correspondents& people, bool unified, bool owned) {
  PeerTable table;
  table.begin.reserve(messages.size() + 1);
  std::vector<Id> ids;
  std::vector<std::size_t> positions;
  for (const MessagePtr& p : messages) {
    const Message& m = *p;
    table.begin.push_back(table.peers.size());
    if (unified && m.is_trashed) continue;
    if (owned) {
      // Made changeable by group_scoped below.
      resolve_all(const_cast<Message&>(m), people, ids);
    } else {
      resolve_all(m, people, ids);
    }
    peer_positions(
        m, [&](std::size_t i) { return people.is_own(ids[i]); },
        [&](std::size_t i, std::size_t j) { return ids[i] == ids[j]; }, positions);
    for (std::size_t i : positions) table.peers.push_back({ids[i], &address_at(m, i)});
  }
  table.begin.push_back(table.peers.size());
  return table;
}

// Grouping key id of every correspondent (indexed by correspondent id), under
// the sibling brands of all correspondents of the run.
std::vector<std::optional<Id>> key_ids(const PeerTable& table, Correspondents& people, Interner& keys) {
  std::vector<const domain::KeyParts*> parts;
  domain::SiblingBrandIndex index;
  for (const Peer& p : table.peers) {
    if (p.id >= parts.size()) parts.resize(p.id + 1, nullptr);
    if (parts[p.id] != nullptr) continue;
    parts[p.id] = &people.parts(p.id, *p.address);
    index.add(*parts[p.id]);
  }
  const domain::SiblingBrands siblings = index.brands();
  std::vector<std::optional<Id>> out(parts.size());
  for (std::size_t id = 0; id < parts.size(); ++id) {
    if (parts[id] != nullptr) out[id] = keys.id(parts[id]->key(siblings));
  }
  return out;
}

// Ids of key sets: a set of one key is that key's id times two; a larger set
// gets an odd id from its sorted key list, so the common case needs no lookup.
class KeySets {
 public:
  Id id(const std::vector<Id>& sorted_keys) {
    if (sorted_keys.size() == 1) return sorted_keys.front() * 2;
    auto [it, created] = ids_.try_emplace(sorted_keys, 0);
    if (created) it->second = static_cast<Id>(ids_.size() - 1) * 2 + 1;
    return it->second;
  }

 private:
  struct Hash {
    std::size_t operator()(const std::vector<Id>& keys) const noexcept {
      std::uint64_t h = 0x9E3779B97F4A7C15ULL;
      for (Id key : keys) h = (h ^ key) * 0xFF51AFD7ED558CCDULL;
      return static_cast<std::size_t>(h ^ (h >> 32));
    }
  };
  std::unordered_map<std::vector<Id>, Id, Hash> ids_;
};

// A participant while messages are being filed: where its address and its
// display name were first seen (inside messages of its own group, which stay
// in place until the group is turned into a conversation). Each group's
// participants form a list through `next`, all in one array, so filing needs
// no allocation per group.
struct Participant {
  Id id;
  const std::string* address;
  const std::string* display_name;  // null while no message gave one
  std::uint32_t next;
};
constexpr std::uint32_t kEnd = static_cast<std::uint32_t>(-1);

struct Group {
  Id scope = 0;
  std::optional<Id> only_key;  // set when the key set holds exactly one key
  std::uint32_t first = kEnd;  // participant list, in merge order
  std::uint32_t last = kEnd;
  std::size_t size = 0;  // number of messages
};

// Adds the peers to the group's participants: a new correspondent is
// appended, a known one without display name takes the peer's. A name is
// never replaced.
void merge_participants(Group& group, std::span<const Peer> peers, std::vector<Participant>& all) {
  for (const Peer& peer : peers) {
    const auto& name = peer.address->display_name;
    std::uint32_t p = group.first;
    while (p != kEnd && all[p].id != peer.id) p = all[p].next;
    if (p != kEnd) {
      if (all[p].display_name == nullptr && name) all[p].display_name = &*name;
      continue;
    }
    const auto added = static_cast<std::uint32_t>(all.size());
    all.push_back({peer.id, &peer.address->address, name ? &*name : nullptr, kEnd});
    (group.last == kEnd ? group.first : all[group.last].next) = added;
    group.last = added;
  }
}

constexpr Id kNoGroup = static_cast<Id>(-1);

struct Grouping {
  std::vector<Group> groups;
  std::vector<Participant> participants;
  std::vector<Id> group_of;  // per input message; kNoGroup when discarded
};

// Files every message with correspondents under its (scope, key set). The
// messages themselves stay where they are until their final place is known.
Grouping assign_groups(const std::vector<MessagePtr>& messages, const PeerTable& table,
                       const std::vector<std::optional<Id>>& key_of, bool unified, Interner& scopes) {
  Grouping out;
  out.group_of.assign(messages.size(), kNoGroup);
  out.participants.reserve(table.peers.size());
  KeySets key_sets;
  std::unordered_map<std::uint64_t, Id> index;
  index.reserve(messages.size() / 2);  // spares rehashing; mailboxes have several messages per chat
  std::vector<Id> keys;
  Id scope = 0;
  const std::string* last_folder = nullptr;  // runs of one folder skip the lookup
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const auto peers = table.of(i);
    if (peers.empty()) continue;
    if (!unified && (last_folder == nullptr || *last_folder != messages[i]->folder)) {
      scope = scopes.id(messages[i]->folder);
      last_folder = &messages[i]->folder;
    }
    keys.clear();
    for (const Peer& p : peers) keys.push_back(*key_of[p.id]);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    const std::uint64_t key = (std::uint64_t{scope} << 32) | key_sets.id(keys);
    auto [it, created] = index.try_emplace(key, static_cast<Id>(out.groups.size()));
    if (created) {
      Group& group = out.groups.emplace_back();
      group.scope = scope;
      if (keys.size() == 1) group.only_key = keys.front();
    }
    Group& group = out.groups[it->second];
    merge_participants(group, peers, out.participants);
    ++group.size;
    out.group_of[i] = it->second;
  }
  return out;
}

// The message indices of every group, in input order, stored flat: group g
// owns order[begin[g], begin[g + 1]).
struct GroupMembers {
  std::vector<std::size_t> order;
  std::vector<std::size_t> begin;

  std::span<std::size_t> of(std::size_t g) { return {order.data() + begin[g], begin[g + 1] - begin[g]}; }
};

GroupMembers members(const Grouping& grouping) {
  GroupMembers out;
  out.begin.resize(grouping.groups.size() + 1, 0);
  for (std::size_t g = 0; g < grouping.groups.size(); ++g) out.begin[g + 1] = out.begin[g] + grouping.groups[g].size;
  std::vector<std::size_t> next(out.begin.begin(), out.begin.end() - 1);
  out.order.resize(out.begin.back());
  for (std::size_t i = 0; i < grouping.group_of.size(); ++i) {
    if (grouping.group_of[i] != kNoGroup) out.order[next[grouping.group_of[i]]++] = i;
  }
  return out;
}

std::optional<std::string> brand_title(const Group& group, const Interner& keys) {
  if (!group.only_key) return std::nullopt;
  const std::string& key = keys.text(*group.only_key);
  if (key.find('@') != std::string::npos) return std::nullopt;
  return title_case(key);
}

// Copies of the group's participants, stable-sorted by shown name.
std::vector<EmailAddress> participants_of(const Group& group, const std::vector<Participant>& all) {
  std::vector<EmailAddress> participants;
  for (std::uint32_t p = group.first; p != kEnd; p = all[p].next) {
    auto& copy = participants.emplace_back(EmailAddress{*all[p].address, std::nullopt});
    if (all[p].display_name != nullptr) copy.display_name = *all[p].display_name;
  }
  if (participants.size() < 2) return participants;
  std::vector<std::pair<std::string_view, std::size_t>> names;
  names.reserve(participants.size());
  for (std::size_t i = 0; i < participants.size(); ++i) names.emplace_back(shown_name(participants[i]), i);
  std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<EmailAddress> sorted;
  sorted.reserve(participants.size());
  for (const auto& entry : names) sorted.push_back(std::move(participants[entry.second]));
  return sorted;
}

// A stable sort that spares the short lists most conversations have the
// buffer std::stable_sort allocates.
template <class Less>
void stable_sort_short(std::span<std::size_t> items, Less less) {
  if (items.size() > 32) {
    std::stable_sort(items.begin(), items.end(), less);
    return;
  }
  for (std::size_t i = 1; i < items.size(); ++i) {
    const std::size_t item = items[i];
    std::size_t j = i;
    for (; j > 0 && less(item, items[j - 1]); --j) items[j] = items[j - 1];
    items[j] = item;
  }
}

// `member_indices` are the group's messages in input order.
Conversation to_conversation(const Group& group, const Grouping& grouping, std::span<std::size_t> member_indices,
                             std::vector<MessagePtr>& messages, const Account& account, bool unified,
                             const Interner& scopes, const Interner& keys) {
  Conversation c;
  c.title = brand_title(group, keys);
  c.participants = participants_of(group, grouping.participants);
  // Sorting indices (stable: equal dates keep input order) moves each
  // pointer only once, into its final place.
  stable_sort_short(member_indices, [&](std::size_t a, std::size_t b) { return messages[a]->date < messages[b]->date; });
  c.messages.reserve(member_indices.size());
  for (std::size_t i : member_indices) c.messages.push_back(std::move(messages[i]));
  c.scope = unified ? std::string(kUnifiedScope) : scopes.text(group.scope);
  c.account_id = account.id;
  return c;
}

// Newest last message first; conversations without messages last; ties by
// label, which is computed only for the conversations that tie.
void sort_for_display(std::vector<Conversation>& conversations) {
  struct Entry {
    std::optional<model::DateTime> newest;  // copied: comparing stays in this array
    std::size_t index;
  };
  std::vector<Entry> order;
  order.reserve(conversations.size());
  for (std::size_t i = 0; i < conversations.size(); ++i) {
    const auto& messages = conversations[i].messages;
    order.push_back({messages.empty() ? std::nullopt : std::optional(messages.back().date), i});
  }
  std::vector<std::optional<std::string>> labels(conversations.size());
  auto label = [&](std::size_t i) -> const std::string& {
    if (!labels[i]) labels[i] = conversations[i].label();
    return *labels[i];
  };
  std::stable_sort(order.begin(), order.end(), [&](const Entry& a, const Entry& b) {
    if (a.newest.has_value() != b.newest.has_value()) return a.newest.has_value();
    if (a.newest && *a.newest != *b.newest) return *a.newest > *b.newest;
    return label(a.index) < label(b.index);
  });
  std::vector<Conversation> sorted;
  sorted.reserve(conversations.size());
  for (const Entry& e : order) sorted.push_back(std::move(conversations[e.index]));
  conversations = std::move(sorted);
}

std::vector<Conversation> group_pointers(std::vector<MessagePtr> messages, const Account& account, bool unified,
                                         bool owned) {
  Correspondents people(account);
  const PeerTable table = prepare(messages, people, unified, owned);
  Interner keys;
  const auto key_of = key_ids(table, people, keys);
  Interner scopes;
  Grouping grouping = assign_groups(messages, table, key_of, unified, scopes);
  GroupMembers member_lists = members(grouping);

  std::vector<Conversation> conversations;
  conversations.reserve(grouping.groups.size());
  for (std::size_t g = 0; g < grouping.groups.size(); ++g) {
    conversations.push_back(
        to_conversation(grouping.groups[g], grouping, member_lists.of(g), messages, account, unified, scopes, keys));
  }
  sort_for_display(conversations);
  return conversations;
}

}  // namespace

std::vector<Conversation> group_scoped(std::vector<Message> messages, const Account& account, bool unified) {
  std::vector<MessagePtr> owned;
  owned.reserve(messages.size());
  // Changeable objects, so that prepare() may decode them in place.
  for (Message& m : messages) owned.push_back(std::make_shared<Message>(std::move(m)));
  std::vector<Message>().swap(messages);
  return group_pointers(std::move(owned), account, unified, true);
}

std::vector<Conversation> group_shared(std::vector<MessagePtr> messages, const Account& account, bool unified) {
  return group_pointers(std::move(messages), account, unified, false);
}

std::vector<EmailAddress> peers_of(const Account& account, const Message& message) {
  const std::vector<std::string> own = folded_own_addresses(account);
  std::vector<std::string> folded;
  for (std::size_t i = 0; i < address_count(message); ++i) folded.push_back(text::fold(address_at(message, i).address));
  std::vector<std::size_t> positions;
  peer_positions(
      message, [&](std::size_t i) { return contains(own, folded[i]); },
      [&](std::size_t i, std::size_t j) { return folded[i] == folded[j]; }, positions);
  std::vector<EmailAddress> out;
  out.reserve(positions.size());
  for (std::size_t i : positions) out.push_back(address_at(message, i));
  return out;
}

std::string title_case(std::string_view text) {
  if (text.empty()) return {};
  std::string out;
  const auto first = static_cast<unsigned char>(text.front());
  if (first < 0x80) {
    // ASCII by hand: also keeps the result independent of a Turkish locale,
    // under which GLib would map "i" to a dotted capital.
    out.assign(text);
    if (first >= 'a' && first <= 'z') out.front() = static_cast<char>(first - 'a' + 'A');
    return out;
  }
  const auto len = static_cast<gssize>(text.size());
  if (static_cast<gint32>(g_utf8_get_char_validated(text.data(), len)) < 0) return std::string(text);
  const auto first_len = static_cast<std::size_t>(g_utf8_next_char(text.data()) - text.data());
  gchar* upper = g_utf8_strup(text.data(), static_cast<gssize>(first_len));
  out.assign(upper);
  g_free(upper);
  out.append(text.substr(first_len));
  return out;
}

std::string_view shown_name(const EmailAddress& address) {
  if (address.display_name && text::has_non_space(*address.display_name)) return *address.display_name;
  return address.address;
}

}  // namespace vandorelle::core::grouping

namespace vandorelle::core::model {

std::string Conversation::identity_key() const {
  std::vector<std::string> keys;
  keys.reserve(participants.size());
  for (const EmailAddress& p : participants) keys.push_back(domain::grouping_key(p));
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::string out = account_id.to_string();
  out += ':';
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ',';
    out += keys[i];
  }
  return out;
}

std::string Conversation::label() const {
  if (custom_title && text::has_non_space(*custom_title)) return std::string(text::trim(*custom_title));
  std::vector<std::string_view> names;
  for (const EmailAddress& p : participants) {
    const std::string_view name = grouping::shown_name(p);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  if (names.size() >= 2 && title) return *title;
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  return out;
}

}  // namespace vandorelle::core::model
