/*
 * Turns the action names that views write on their controls into application messages. app_router
 * starts with an empty router, adds the frame's own routes, then passes it to each group of views
 * to add theirs. A handler sees the event alone, not the application state, and answers with a
 * message or with nullopt when the event's data cannot be read.
 */
#include "app/ui/views/routes.hpp"

#include <charconv>

#include "app/ui/views/account_forms.hpp"
#include "app/ui/views/actions.hpp"
#include "app/ui/views/chat_pane.hpp"
#include "app/ui/views/conversation_list.hpp"
#include "app/ui/views/search_box.hpp"
#include "app/ui/views/settings_page.hpp"
#include "app/ui/views/update_banner.hpp"

namespace vandorelle::ui {
namespace {

using app_logic::state::Message;
using Result = std::optional<Message>;

// A route whose message needs nothing from the event.
template <typename M>
AppRouter::Handler fixed() {
  return [](const Event&) -> Result { return Message(M{}); };
}

// The whole text must be a number that fits: "12" gives 12, while "12a" leaves a rest, "-1" has a
// sign the unsigned parse does not take, and an empty or overflowing text is refused too.
std::optional<std::size_t> parse_index(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The flag is captured by value because the handler outlives this call.
AppRouter::Handler open_link(bool open) {
  return [open](const Event&) -> Result { return Message(Message::ConfirmOpenLink{open}); };
}

// Both answers hand on the event's arg unparsed, so an empty arg still yields a message.
AppRouter::Handler remote_content(bool display) {
  return [display](const Event& e) -> Result { return Message(Message::ConfirmRemoteContent{e.arg, display}); };
}

}  // namespace

void add_frame_routes(AppRouter& router) {
  router.on(std::string(actions::kSelectAccount), [](const Event& e) -> Result {
    // The sidebar wrote this index with std::to_string as the button's arg.
    auto index = parse_index(e.arg);
    if (!index) return std::nullopt;
    return Message(Message::SelectAccount{*index});
  });
  router.on(std::string(actions::kShowAddAccount), fixed<Message::ShowAddAccount>());
  router.on(std::string(actions::kToggleTheme), fixed<Message::ToggleTheme>());
  router.on(std::string(actions::kOpenSettings), fixed<Message::OpenSettings>());
  // The folder comes from the event's value, a field's content, not from the arg a view wrote.
  router.on(std::string(actions::kSelectFolder),
            [](const Event& e) -> Result { return Message(Message::SelectFolder{e.value}); });
  router.on(std::string(actions::kRefreshAll), fixed<Message::RefreshAll>());
  router.on(std::string(actions::kCancelDelete), fixed<Message::CancelDeleteChecked>());
  router.on(std::string(actions::kConfirmDelete), fixed<Message::ConfirmDeleteChecked>());
  router.on(std::string(actions::kDisplayRemoteContent), remote_content(true));
  router.on(std::string(actions::kRefuseRemoteContent), remote_content(false));
  router.on(std::string(actions::kConfirmOpenLink), open_link(true));
  router.on(std::string(actions::kCancelOpenLink), open_link(false));
  router.on(std::string(actions::kDismissReauth), fixed<Message::DismissReauth>());
  router.on(std::string(actions::kConfirmReauth), fixed<Message::ConfirmReauth>());
}

AppRouter app_router() {
  AppRouter router;
  add_frame_routes(router);
  list::add_list_routes(router);
  chat::add_chat_routes(router);
  add_search_routes(router);
  settings::add_routes(router);
  forms::add_routes(router);
  update_banner::add_routes(router);
  return router;
}

}  // namespace vandorelle::ui
