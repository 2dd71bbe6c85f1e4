#pragma once
// The records every subsystem exchanges: accounts with their server settings,
// addresses, mail messages, attachments, conversations and login secrets.
// Plain values, except the messages of a conversation: those are shared and
// immutable, so that the lists made from one account's mail (per folder,
// unified, search answers) hold each message once.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/datetime.hpp"
#include "core/shared_box.hpp"
#include "core/shared_list.hpp"
#include "core/shared_text.hpp"
#include "core/uuid.hpp"

namespace vandorelle::core::model {

using vandorelle::core::DateTime;
using vandorelle::core::SharedBox;
using vandorelle::core::SharedList;
using vandorelle::core::SharedText;
using vandorelle::core::Uuid;

enum class ConnectionSecurity : std::uint8_t { StartTls = 0, Tls = 1, None = 2 };

enum class OAuthProvider : std::uint8_t { Google = 0 };
// Debug text of the provider ("Google").
std::string_view debug_name(OAuthProvider provider);

struct AuthMethod {
  enum class Kind : std::uint8_t { Password = 0, OAuth2 = 1 };
  Kind kind = Kind::Password;
  OAuthProvider provider = OAuthProvider::Google;  // meaningful only for OAuth2

  static AuthMethod password() { return {}; }
  static AuthMethod oauth2(OAuthProvider p) { return {Kind::OAuth2, p}; }
  bool is_oauth2() const { return kind == Kind::OAuth2; }
  friend bool operator==(const AuthMethod& a, const AuthMethod& b) {
    return a.kind == b.kind && (a.kind == Kind::Password || a.provider == b.provider);
  }
};

enum class RetentionWindow : std::uint8_t { Days7 = 0, Days30, Days90, Days180, Days365, AllTime };
inline constexpr std::array<RetentionWindow, 6> kRetentionWindows = {
    RetentionWindow::Days7,   RetentionWindow::Days30,  RetentionWindow::Days90,
    RetentionWindow::Days180, RetentionWindow::Days365, RetentionWindow::AllTime};
// Number of days the window keeps, or nullopt for AllTime.
std::optional<int> retention_days(RetentionWindow window);

enum class Icon : std::uint8_t { Fox = 0, Cat, Owl, Panda, Penguin, Koala, Tiger, Rabbit, Frog, Bear };
// The ten icons in their fixed order; Account::new draws from it by index.
inline constexpr std::array<Icon, 10> kAllIcons = {Icon::Fox,     Icon::Cat,   Icon::Owl,    Icon::Panda,
                                                   Icon::Penguin, Icon::Koala, Icon::Tiger,  Icon::Rabbit,
                                                   Icon::Frog,    Icon::Bear};

struct EmailAddress {
  std::string address;                      // as given: case and white space kept
  std::optional<std::string> display_name;  // absent when there was none

  // Equal when the addresses, trimmed of Unicode white space and with ASCII
  // letters lower-cased, are byte for byte equal; display names take no part.
  friend bool operator==(const EmailAddress& a, const EmailAddress& b);
};

// Whether the two lists hold the same addresses with the same display names,
// byte for byte and in the same order.
bool identical_addresses(std::span<const EmailAddress> a, std::span<const EmailAddress> b);

struct ImapConfig {
  std::string host;
  std::uint16_t port = 993;
  ConnectionSecurity security = ConnectionSecurity::Tls;
  std::string username;
  friend bool operator==(const ImapConfig&, const ImapConfig&) = default;
};

struct SmtpConfig {
  std::string host;
  std::uint16_t port = 587;
  ConnectionSecurity security = ConnectionSecurity::StartTls;
  std::string username;
  EmailAddress from;
  friend bool operator==(const SmtpConfig& a, const SmtpConfig& b);
};

struct Account {
  Uuid id;
  std::string display_name;
  Icon icon = Icon::Fox;
  std::vector<EmailAddress> own_addresses;
  std::optional<SmtpConfig> smtp;
  ImapConfig imap;
  AuthMethod auth;
  RetentionWindow retention = RetentionWindow::Days7;
  std::uint8_t bubble_width_pct = 85;

  // A fresh account: random v4 id, then an independently drawn random icon,
  // no SMTP settings, password login, 7-day retention, 85 % bubbles.
  static Account create(std::string display_name, std::vector<EmailAddress> own_addresses, ImapConfig imap);
};

// Field-by-field equality (addresses compared with EmailAddress equality).
bool same_account(const Account& a, const Account& b);

struct AuthSecret {
  struct Password {
    std::string password;
  };
  struct OAuth2 {
    std::string user;
    std::string access_token;
  };
  std::variant<Password, OAuth2> value;
};

struct Attachment {
  std::string filename;
  std::string content_type;
  std::uint64_t size = 0;
  friend bool operator==(const Attachment&, const Attachment&) = default;
};

// A message's row in its account's cache: the server folder and UID it was
// synced from. It tells apart the messages that share an id: the copies of
// one message in several folders, and different messages whose id was
// computed from identical headers. The folder's text is shared with the
// other rows read from that folder.
struct StoredRow {
  SharedText folder;
  std::uint32_t uid = 0;
  friend bool operator==(const StoredRow&, const StoredRow&) = default;
  friend auto operator<=>(const StoredRow&, const StoredRow&) = default;
};

// The mail record ("mail message"); not the application's event type. A
// hundred thousand of them are held at once, so the fields that are empty
// for most (cc, attachments, the HTML of a list read without bodies) or equal
// across many (the user's own address in `to`) take one pointer each.
struct Message {
  std::string id;
  EmailAddress from;
  SharedList<EmailAddress> to;
  SharedList<EmailAddress> cc;
  std::string subject;
  std::string body_text;
  SharedBox<std::string> body_html;
  SharedList<Attachment> attachments;
  std::string folder;
  DateTime date;
  Uuid account_id;
  bool from_me = false;
  bool is_trashed = false;
  bool seen = false;
  // The bodies were left in the store when the list was read: body_text
  // holds only the start of the plain-text body (what the list shows) and
  // body_html is none. The chat reads them when it shows the message.
  bool body_deferred = false;
  // The cache row it was read from; none for a message that no cache holds.
  std::optional<StoredRow> row;
};

using MessagePtr = std::shared_ptr<const Message>;

// The messages of a conversation, held by shared pointer and read as plain
// messages. Copying the list copies pointers; a change goes through edit(),
// which copies a message still shared with another list first.
class MessageList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Message;
    using difference_type = std::ptrdiff_t;
    using pointer = const Message*;
    using reference = const Message&;

    const_iterator() = default;
    explicit const_iterator(std::vector<MessagePtr>::const_iterator it) : it_(it) {}
    reference operator*() const { return **it_; }
    pointer operator->() const { return it_->get(); }
    reference operator[](difference_type n) const { return *it_[n]; }
    const_iterator& operator++() { ++it_; return *this; }
    const_iterator operator++(int) { auto old = *this; ++it_; return old; }
    const_iterator& operator--() { --it_; return *this; }
    const_iterator operator--(int) { auto old = *this; --it_; return old; }
    const_iterator& operator+=(difference_type n) { it_ += n; return *this; }
    const_iterator& operator-=(difference_type n) { it_ -= n; return *this; }
    friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
    friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
    friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.it_ - b.it_; }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.it_ == b.it_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.it_ <=> b.it_; }
    // The shared pointer the iterator stands on.
    const MessagePtr& shared() const { return *it_; }

   private:
    std::vector<MessagePtr>::const_iterator it_;
  };
  using iterator = const_iterator;
  using value_type = Message;
  using size_type = std::size_t;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  MessageList() = default;
  // Implicit, so that a plain list of messages stands wherever one is built.
  MessageList(std::initializer_list<Message> messages);  // NOLINT(google-explicit-constructor)
  MessageList(std::vector<Message> messages);            // NOLINT(google-explicit-constructor)
  explicit MessageList(std::vector<MessagePtr> messages) : items_(std::move(messages)) {}

  const_iterator begin() const { return const_iterator(items_.begin()); }
  const_iterator end() const { return const_iterator(items_.end()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const Message& operator[](std::size_t i) const { return *items_[i]; }
  const Message& front() const { return *items_.front(); }
  const Message& back() const { return *items_.back(); }
  const MessagePtr& shared(std::size_t i) const { return items_[i]; }
  const std::vector<MessagePtr>& pointers() const { return items_; }

  void reserve(std::size_t n) { items_.reserve(n); }
  void push_back(Message message);
  void push_back(MessagePtr message) { items_.push_back(std::move(message)); }
  void clear() { items_.clear(); }
  // Puts `message` in place of the one at `i`.
  void replace(std::size_t i, MessagePtr message) { items_[i] = std::move(message); }
  // The message at `i` to change: copied first while another holder shares it.
  Message& edit(std::size_t i);

 private:
  std::vector<MessagePtr> items_;
};

struct Conversation {
  std::vector<EmailAddress> participants;
  std::string scope;
  MessageList messages;  // oldest first
  std::optional<std::string> title;
  std::optional<std::string> custom_title;
  Uuid account_id;

  // Stable key for user-given titles: "<account id>:<sorted grouping keys>".
  std::string identity_key() const;
  // The name shown for the conversation in the list and the chat pane.
  std::string label() const;
};

}  // namespace vandorelle::core::model
