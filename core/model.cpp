/*
 * Builds, compares and edits the model's records. Message lists hold shared pointers, so a message
 * is cloned only when edit() finds another holder. Addresses compare in two ways, folded without
 * display names or byte for byte with them, and same_account uses both.
 */
#include "core/model.hpp"

#include "core/text.hpp"

namespace vandorelle::core::model {

std::string_view debug_name(OAuthProvider) { return "Google"; }

std::optional<int> retention_days(RetentionWindow window) {
  switch (window) {
    case RetentionWindow::Days7: return 7;
    case RetentionWindow::Days30: return 30;
    case RetentionWindow::Days90: return 90;
    case RetentionWindow::Days180: return 180;
    case RetentionWindow::Days365: return 365;
    case RetentionWindow::AllTime: return std::nullopt;
  }
  // Reached only by a value outside the enumerators, which then reads like AllTime: no limit.
  return std::nullopt;
}

MessageList::MessageList(std::initializer_list<Message> messages) {
  items_.reserve(messages.size());
  for (const Message& m : messages) items_.push_back(std::make_shared<Message>(m));
}

MessageList::MessageList(std::vector<Message> messages) {
  items_.reserve(messages.size());
  for (Message& m : messages) items_.push_back(std::make_shared<Message>(std::move(m)));
}

void MessageList::push_back(Message message) { items_.push_back(std::make_shared<Message>(std::move(message))); }

Message& MessageList::edit(std::size_t i) {
  // After a list is copied the count is 2, so this clones the message and the other list keeps the
  // old one. A reference kept from before such a copy would write into both lists, so call edit()
  // again.
  if (items_[i].use_count() != 1) items_[i] = std::make_shared<Message>(*items_[i]);
  // Every message is made changeable (make_shared of a plain Message) and
  // only its last holder changes it.
  return const_cast<Message&>(*items_[i]);
}

bool operator==(const EmailAddress& a, const EmailAddress& b) {
  return text::fold(a.address) == text::fold(b.address);
}

bool operator==(const SmtpConfig& a, const SmtpConfig& b) {
  // EmailAddress equality ignores display names, so the sender's is compared separately.
  return a.host == b.host && a.port == b.port && a.security == b.security && a.username == b.username &&
         a.from == b.from && a.from.display_name == b.from.display_name;
}

Account Account::create(std::string display_name, std::vector<EmailAddress> own_addresses, ImapConfig imap) {
  Account account;
  account.id = Uuid::new_v4();
  // A second, independent draw: its most significant byte picks the icon.
  std::array<std::uint8_t, 16> draw{};
  random_bytes(draw.data(), draw.size());
  // The remainder keeps the index within the ten icons: a byte of 37 gives 7, Rabbit.
  account.icon = kAllIcons[draw[0] % kAllIcons.size()];
  account.display_name = std::move(display_name);
  account.own_addresses = std::move(own_addresses);
  account.imap = std::move(imap);
  return account;
}

bool identical_addresses(std::span<const EmailAddress> a, std::span<const EmailAddress> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].address != b[i].address || a[i].display_name != b[i].display_name) return false;
  }
  return true;
}

bool same_account(const Account& a, const Account& b) {
  // A change of letter case in an own address counts as a difference, but in the SMTP sender
  // address it does not.
  return a.id == b.id && a.display_name == b.display_name && a.icon == b.icon &&
         identical_addresses(a.own_addresses, b.own_addresses) && a.smtp == b.smtp && a.imap == b.imap &&
         a.auth == b.auth && a.retention == b.retention && a.bubble_width_pct == b.bubble_width_pct;
}

}  // namespace vandorelle::core::model
