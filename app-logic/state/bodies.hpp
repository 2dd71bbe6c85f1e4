#pragma once
// Message bodies outside the conversation list. The lists hold each message
// with its bodies deferred (the start of the plain text only, for the
// preview); the open conversation's messages get theirs attached from a
// bounded cache of bodies read from the store, and give them back when the
// conversation is left, so the bodies held stay about one chat's worth.

#include <compare>
#include <cstddef>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app-logic/state/messages/common.hpp"

namespace vandorelle::app_logic::state {

// Characters of the plain-text body the conversation list's preview shows.
inline constexpr std::size_t kListPreviewChars = 48;
// Characters of the plain-text body a deferred message keeps: one more than
// the preview shows, so that the list still sees the text goes on and cuts
// it. A hundred thousand held messages make every byte count.
inline constexpr std::size_t kDeferredPreviewChars = kListPreviewChars + 1;

// What a body is kept and matched under. The copies of one message in
// several folders share its Message-ID and its body; messages whose id was
// computed from identical headers share the id but not the body, so their
// rows tell them apart.
struct BodyKey {
  std::string id;
  std::optional<core::model::StoredRow> row;
  friend auto operator<=>(const BodyKey&, const BodyKey&) = default;
};
BodyKey body_key(const MailMessage& message);

// Whether the message has no body to show yet.
bool needs_body(const MailMessage& message);

// The message with its bodies left out: the start of its plain text, no HTML.
void defer_body(MailMessage& message);

struct Bodies {
  std::string text;
  core::SharedBox<std::string> html;
  core::SharedList<core::model::Attachment> attachments;
};

// The full message made from a deferred one and its bodies.
void attach_body(MailMessage& message, const Bodies& bodies);

// The bodies read most recently, least recently used dropped first once they
// hold more than `max_bytes` of text.
class BodyCache {
 public:
  static constexpr std::size_t kDefaultBytes = 16u << 20;

  explicit BodyCache(std::size_t max_bytes = kDefaultBytes) : max_bytes_(max_bytes) {}

  // Keeps the bodies of a full message under its body key.
  void put(const MailMessage& message);
  // The bodies kept for the message, now the most recently used; null when
  // none.
  const Bodies* find(const MailMessage& message);
  std::size_t bytes() const { return bytes_; }
  std::size_t size() const { return by_key_.size(); }

 private:
  struct Entry {
    BodyKey key;
    Bodies bodies;
    std::size_t bytes = 0;
  };
  void drop_oldest();

  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  std::list<Entry> order_;  // most recently used first
  std::map<BodyKey, std::list<Entry>::iterator> by_key_;
};

}  // namespace vandorelle::app_logic::state
