#pragma once
// The records every subsystem exchanges: accounts with their server settings,
// addresses, mail messages, attachments, conversations and login secrets.
// Plain values: copying copies everything, nothing is shared.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/datetime.hpp"
#include "core/uuid.hpp"

namespace vandorelle::core::model {

using vandorelle::core::DateTime;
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

// The mail record ("mail message"); not the application's event type.
struct Message {
  std::string id;
  EmailAddress from;
  std::vector<EmailAddress> to;
  std::vector<EmailAddress> cc;
  std::string subject;
  std::string body_text;
  std::optional<std::string> body_html;
  std::vector<Attachment> attachments;
  std::string folder;
  DateTime date;
  Uuid account_id;
  bool from_me = false;
  bool is_trashed = false;
  bool seen = false;
};

struct Conversation {
  std::vector<EmailAddress> participants;
  std::string scope;
  std::vector<Message> messages;  // oldest first
  std::optional<std::string> title;
  std::optional<std::string> custom_title;
  Uuid account_id;

  // Stable key for user-given titles: "<account id>:<sorted grouping keys>".
  std::string identity_key() const;
  // The name shown for the conversation in the list and the chat pane.
  std::string label() const;
};

}  // namespace vandorelle::core::model
