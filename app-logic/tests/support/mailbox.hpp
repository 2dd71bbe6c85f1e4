#pragma once
// A small mailbox for state tests: messages between the account and a few
// correspondents, grouped per folder the way an account load delivers them.

#include <string>
#include <utility>
#include <vector>

#include "app-logic/effect/unified_answer.hpp"
#include "app-logic/tests/support/fakes.hpp"
#include "core/grouping.hpp"

namespace vandorelle::app_logic::testing {

struct Mailbox {
  explicit Mailbox(core::model::Account owner) : account(std::move(owner)) {}

  // A message from `peer` to the account, newer than every earlier one.
  core::model::Message& add(std::string id, const std::string& peer, std::string folder = "INBOX",
                            std::string body = "") {
    core::model::Message m;
    m.id = std::move(id);
    m.from = {peer, std::nullopt};
    m.to = {account.own_addresses.front()};
    m.subject = "Hello";
    m.body_text = std::move(body);
    m.is_trashed = folder == "Trash";
    m.folder = std::move(folder);
    m.account_id = account.id;
    m.date = core::DateTime::from_unix(1'700'000'000 + static_cast<std::int64_t>(messages.size()) * 60);
    return messages.emplace_back(std::move(m));
  }

  // `count` messages from `peer` named "<prefix>0", "<prefix>1", … oldest first.
  void add_thread(const std::string& prefix, const std::string& peer, std::size_t count, std::string folder = "INBOX") {
    for (std::size_t i = 0; i < count; ++i) add(prefix + std::to_string(i), peer, folder);
  }

  std::vector<core::model::Conversation> per_folder() const {
    return core::grouping::group_scoped(messages, account, false);
  }

  // The account load that delivers this mailbox.
  state::Message loaded() const { return state::Message::AccountLoaded{account.id, per_folder()}; }

  core::model::Account account;
  std::vector<core::model::Message> messages;
};

// The first regrouping of the unified list among `effects`, answered as its
// worker would; none when there is none.
inline std::optional<state::Message> regrouped(const state::Effects& effects) {
  for (const auto& e : effects) {
    if (e.is<state::Effect::GroupUnified>()) return effect::unified_answer(e.as<state::Effect::GroupUnified>());
  }
  return std::nullopt;
}

// The row of the visible list whose conversation holds the message id.
inline std::size_t row_with(const state::Vandorelle& state, const std::string& id) {
  auto visible = state.visible_conversations();
  for (std::size_t row = 0; row < visible->size(); ++row) {
    for (const auto& m : (*visible)[row].messages) {
      if (m.id == id) return row;
    }
  }
  return visible->size();
}

// The ids of messages, in order.
template <typename Messages>
std::vector<std::string> ids_of(const Messages& messages) {
  std::vector<std::string> ids;
  for (const auto& m : messages) ids.push_back(m.id);
  return ids;
}

}  // namespace vandorelle::app_logic::testing
