#pragma once
// A state with one account and a loaded mailbox, for tests of the
// conversation list and the chat pane.

#include <string>

#include "app-logic/tests/support/fakes.hpp"
#include "app-logic/tests/support/mailbox.hpp"
#include "app/tests/shell/tree.hpp"

namespace vandorelle::ui::testing {

// The nodes below `root` (itself included) that match, as pointers into it.
inline std::vector<const Node*> find_in(const Node& root, const std::function<bool(const Node&)>& match) {
  std::vector<const Node*> found;
  collect(root, match, found);
  return found;
}

struct Reading {
  Reading() : mailbox(app_logic::testing::test_account("Me", "me@example.org")), booted({mailbox.account}) {
    booted.state->selected_account = 0;
  }
  app_logic::state::Vandorelle& state() { return *booted.state; }
  // Delivers the mailbox as an account load.
  void load() { booted.send(mailbox.loaded()); }
  // Loads and opens the conversation holding `id`; returns its row.
  std::size_t open(const std::string& id) {
    load();
    const std::size_t row = app_logic::testing::row_with(state(), id);
    booted.send(app_logic::state::Message::SelectConversation{row});
    return row;
  }
  const core::model::Conversation& open_conversation() {
    return state().visible_conversations()->at(*state().selected_conversation);
  }

  app_logic::testing::Mailbox mailbox;
  app_logic::testing::Booted booted;
};

}  // namespace vandorelle::ui::testing
