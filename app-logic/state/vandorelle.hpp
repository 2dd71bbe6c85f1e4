#pragma once
// The whole client state: one value on the UI thread, created by `boot` and
// changed only by `update`. Views read it; the caches below are filled by
// read-only queries while rendering, hence `mutable`.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app-logic/effect/effect.hpp"
#include "app-logic/state/bodies.hpp"
#include "app-logic/state/message.hpp"
#include "app-logic/state/message_index.hpp"
#include "app-logic/state/outside.hpp"
#include "app-logic/state/shared_conversations.hpp"
#include "config/app_config.hpp"
#include "config/config_store.hpp"
#include "config/secret_store.hpp"
#include "core/sync_progress.hpp"
#include "updater/check.hpp"

namespace vandorelle::app_logic::body {
struct Segment;
}

namespace vandorelle::app_logic::state {

using effect::Effect;
using effect::Effects;
using SegmentList = std::shared_ptr<const std::vector<body::Segment>>;
// Converted bodies kept at most, and the text they may hold together (see
// html_body_segments); one body longer than that is still kept.
inline constexpr std::size_t kSegmentCacheEntries = 512;
inline constexpr std::size_t kSegmentCacheBytes = 64u << 20;
using IdSet = std::set<std::string>;
using Recipients = std::pair<std::vector<EmailAddress>, std::vector<EmailAddress>>;  // (To, Cc)

// A reply being written in a conversation that is not open, kept until the
// user comes back to it.
struct Draft {
  std::string text;
  std::vector<std::string> attachments;
  std::optional<Recipients> recipients;
  bool recipients_chosen = false;
};

// A link whose text names another site than the one it opens, or whose
// host is not plain ASCII, waiting for the user to confirm: its target, the
// host it really leads to in its shown (ASCII) form, none when it has no
// host, and whether that host is not plain ASCII.
struct LinkRequest {
  std::string url;
  std::optional<std::string> host;
  bool lookalike = false;
};

struct FormState {
  std::string name;
  std::string password;
  std::string email;
  std::string imap_host;
  std::string imap_port;
  std::string smtp_host;
  std::string smtp_port;
};

namespace update {

struct UpdateState {
  std::optional<updater::UpdateInfo> available;  // the newer release offered
  std::optional<std::string> error;              // text of the last failed installation
  bool installing = false;
  bool installed = false;
  bool dismissed = false;
};

}  // namespace update

inline constexpr std::string_view kRefreshing = "Refreshing…";

class Vandorelle {
 public:
  // Loads the configuration from its default place; the effects to start, in order.
  static std::pair<Vandorelle, Effects> boot(config::secret_store::SecretStoreHandle secrets,
                                             std::shared_ptr<Outside> outside = system_outside());
  // The same with an explicit configuration store (tests, other profiles).
  static std::pair<Vandorelle, Effects> boot_with(config::ConfigStore store,
                                                  config::secret_store::SecretStoreHandle secrets,
                                                  std::shared_ptr<Outside> outside);

  Effects update(Message message);

  // --- refresh bookkeeping and account loads
  Effects load_all();
  void begin_refresh(std::size_t accounts);
  void note_account_loaded();
  // A load of one account after an account change: joins a running refresh
  // or starts one of one account.
  Effects start_account_load(const core::model::Account& account);
  // The load of one account, told the cache version of the lists held.
  Effect load_account_effect(const core::model::Account& account, core::sync_progress::SyncProgress load_progress) const;
  // Records the cache version of lists just loaded; none forgets it.
  void note_list_version(const Uuid& account_id, std::optional<std::uint64_t> version);
  // Whether the account's lists were read at the cache version `version`.
  bool lists_read_at(const Uuid& account_id, std::optional<std::uint64_t> version) const;
  void invalidate_visible_data();
  // Whether a load's unified list was grouped with other all-mail folders
  // than the account's now; lets go of it when an older list is shown.
  bool drop_unified_grouped_apart(const Uuid& account_id, std::optional<std::vector<Conversation>>& unified,
                                  std::span<const std::string> grouped_with) const;
  // Puts a load's lists in place of the account's (with the unified list when
  // the load grouped it), gives the old ones back, and shows the open
  // conversation's bodies again; the effects reading those not cached, and
  // with `regroup` the one grouping the unified list again.
  Effects replace_account_lists(const Uuid& account_id, std::vector<Conversation> per_folder,
                                std::optional<std::vector<Conversation>> unified, bool regroup = false);
  // After a change of the search results alone: only their view is stale,
  // so the groupings of the accounts stay cached.
  void search_view_changed();
  // After a change of folder names alone: they group no message, so the
  // unified lists stay; the per-folder views are made again.
  void folders_changed();

  // --- the unified lists, kept without grouping on the UI thread
  // Asks a worker to group the account's unified list again; the list shown
  // stays until its answer is taken. A later request supersedes it.
  Effects regroup_unified(const Uuid& account_id);
  // Takes a regrouped list when it is the one awaited and nothing changed
  // since it was asked for; asks again when the mail or titles changed.
  Effects take_regrouped(const Uuid& account_id, std::uint64_t number,
                         std::optional<std::vector<Conversation>> unified);
  // Makes `list` the account's unified list, as a grouping of its own.
  void install_unified(const Uuid& account_id, ConversationList list) const;
  // After the custom title under `key` changed: every cached list and the
  // search results carry the new title, patched in place of regrouping.
  void retitle(const std::string& key);
  // Lets go of the account's cached views; the unified list too unless kept.
  void drop_account_views(const Uuid& account_id, bool keep_unified = false);

  // --- read state
  Effects set_seen_state(const std::string& id, bool seen);
  Effects mark_viewed(const std::string& id);
  Effects mark_conversation_unread(std::size_t row);

  // --- conversation titles, theme
  void begin_rename_conversation(std::size_t row);
  void confirm_rename_conversation();
  void toggle_theme();

  // --- accounts
  const core::model::Account* selected_account_ref() const;
  const core::model::Account* account_by_id(const Uuid& id) const;
  std::optional<Uuid> selected_account_id() const;
  // Saves `config`; on failure sets the status to `failure_prefix` + ": " + the error.
  bool save_config(std::string_view failure_prefix);

  // --- conversation views and folders
  std::vector<std::string> folder_names() const;
  std::optional<std::string> active_folder() const;
  std::vector<std::string> move_destinations() const;
  // The account's all-mail folders, for a load to group its unified list by.
  std::vector<std::string> all_mail_list(const Uuid& account_id) const;
  std::vector<std::pair<std::string, std::size_t>> folder_summary() const;
  ConversationList visible_conversations() const;
  ConversationList unified_conversations_cached(const Uuid& account_id) const;
  Effects create_folder();
  Effects confirm_rename_folder();
  Effects request_delete_folder(const std::string& name);
  Effects confirm_delete_folder();
  Effects folder_op_done(const Uuid& account_id, const Outcome& result);

  // --- selection, bodies, retention
  std::optional<Conversation> selected_conv() const;
  IdSet selected_conversation_ids() const;
  Effects ensure_open_bodies();
  Effects load_older_bodies();
  // Bodies fetched for the open conversation (`for_open`) or by the
  // back-fill: the open conversation shows them, the others keep a preview.
  void apply_fetched_bodies(const Uuid& account_id, const std::vector<MailMessage>& fetched, bool for_open = true);
  // Attaches the cached bodies to the open conversation's deferred messages
  // and defers again those attached for a conversation no longer open.
  void sync_open_bodies();
  // After the account's lists were replaced: the open conversation's bodies
  // attached again from the cache; the effects reading those not cached.
  Effects reattach_open_bodies();
  // Replaces each message of the account's lists that `change` changes (it
  // returns the new message, or none) by the one it makes, shared by every
  // list that held the old one: the lists are patched, not grouped again.
  // Whether any message changed.
  using MessageChange = std::function<std::optional<MailMessage>(const MailMessage&)>;
  bool change_messages(const Uuid& account_id, const MessageChange& change);
  Effects start_backfill(const Uuid& account_id);
  Effects prune_all();
  Effects trash_checked();
  Effects delete_checked();
  Effects move_checked_to(const std::string& folder);

  // --- composer
  void clear_composer();
  // Keeps the open conversation's unsent reply aside (or lets go of the one
  // kept, when the composer is empty) and empties the composer; call it
  // before the conversation is let go of.
  void stash_composer();
  // Puts back the reply kept for the conversation just opened.
  void restore_composer();
  // After the user changed the reply: once it holds anything its recipients
  // stay as they are now, whatever a reload brings; emptied, it follows the
  // conversation again.
  void composer_changed();
  // Lets go of the replies kept for the account's conversations.
  void drop_drafts(const Uuid& account_id);
  Recipients current_recipients(const Conversation& conversation) const;
  Effects send_reply();
  Effects on_sent(const Uuid& account_id, const msg::ReplySent& sent);

  // --- search
  std::vector<std::string> unused_search_fields() const;
  std::string effective_search_query() const;
  void clear_search();

  // --- account form
  void clear_form();
  // Ends the outstanding browser sign-in, if any: its listener closes and its
  // answer will be dropped.
  void end_sign_in();

  // --- attachments and HTML view
  std::optional<Effect> open_html_effect(const std::string& message_id) const;

  // --- message bodies for display
  // Kept under the body's key, as twins of one id may hold different HTML.
  SegmentList html_body_segments(const BodyKey& key, const std::string& html) const;
  // The plain text with its links, kept the same way: a long body converted
  // again at every render of its bubble would hold up the window.
  SegmentList plain_body_segments(const BodyKey& key, const std::string& text) const;

  // The address of the account with this id: its first own address, else
  // its IMAP user name; none when no account has the id.
  static std::optional<std::string> account_email(const std::vector<core::model::Account>& accounts,
                                                  const Uuid& id);

  // Fields, in the order of the state's description.
  config::AppConfig config;
  config::ConfigStore config_store{std::filesystem::path{}};
  config::secret_store::SecretStoreHandle secrets;
  std::shared_ptr<Outside> outside;
  std::optional<std::size_t> selected_account;
  std::optional<std::size_t> selected_conversation;
  // The identity key of the open conversation, so that it is found again
  // after the visible list changes under it.
  std::optional<std::string> open_conversation_key;
  std::optional<std::string> first_unread_id;
  std::size_t shown_count = 10;
  std::optional<std::size_t> pending_shown_count;
  std::optional<std::size_t> pending_removal;
  std::string status;
  FormState form;
  std::optional<Uuid> editing;
  bool lookup_running = false;
  bool sign_in_running = false;
  // The outstanding browser sign-in (new account or re-authentication), by
  // the handle that ends its wait; none when no sign-in waits. Only its own
  // answer is taken: one from a sign-in ended meanwhile is dropped.
  std::shared_ptr<core::Cancellation> sign_in_pending;
  core::model::ConnectionSecurity form_imap_security = core::model::ConnectionSecurity::Tls;
  core::model::ConnectionSecurity form_smtp_security = core::model::ConnectionSecurity::Tls;
  bool form_visible = false;
  bool settings_open = false;
  bool settings_account_tab = true;
  std::string composer_text;
  bool composer_focused = false;
  std::vector<std::string> attachments;
  std::optional<Recipients> reply_recipients;
  // Whether the user chose `reply_recipients` rather than the reply taking
  // those of the conversation when it was begun.
  bool recipients_chosen = false;
  // The unsent replies of the conversations not open, by identity key (which
  // names the account), for as long as the program runs.
  std::map<std::string, Draft> drafts;
  bool sending = false;
  // The conversation the running send was written in: its answer clears
  // the composer only while that conversation is still open.
  std::optional<std::string> sending_conversation_key;
  std::string new_folder_name;
  std::optional<std::string> chosen_folder;
  std::optional<std::pair<std::string, std::string>> folder_rename;
  std::optional<std::string> pending_folder_delete;
  // The account a pending folder rename or delete was asked for.
  std::optional<Uuid> folder_op_account;
  std::optional<std::pair<std::string, std::string>> conversation_rename;
  std::optional<std::string> remote_content_request;
  std::optional<LinkRequest> link_request;
  std::optional<Uuid> reauth_prompt;
  update::UpdateState update_state;
  std::map<Uuid, std::vector<Conversation>> conversations;
  // Per account, the cache version its lists were read at, while they are
  // still what the cache held then.
  std::map<Uuid, std::uint64_t> list_versions;
  std::map<Uuid, std::vector<std::string>> folders;
  // Per account, the folders that present every message (a server's \All),
  // whose copies the unified list leaves out.
  std::map<Uuid, std::vector<std::string>> all_mail_folders;
  IdSet expanded_recipients;
  IdSet expanded_bodies;
  IdSet checked;
  IdSet kept_unread;
  bool batch_mode = false;
  bool confirm_delete = false;
  std::string search_text;
  std::vector<msg::SearchPill> search_pills;
  std::uint64_t search_generation = 0;
  std::optional<SharedConversations> search_results;
  core::sync_progress::SyncProgress progress = core::sync_progress::make();
  std::size_t refresh_total = 0;
  std::size_t refresh_pending = 0;

  // Bodies read for open conversations, and the ids whose bodies are
  // attached in the lists now.
  BodyCache body_cache;
  IdSet attached_bodies;
  // Messages whose last fetch brought no body (offline, the sign-in
  // expired, the server no longer has them); their bubbles say so until a
  // body comes.
  std::set<BodyKey> bodies_not_fetched;
  bool body_not_fetched(const MailMessage& message) const {
    return needs_body(message) && bodies_not_fetched.contains(body_key(message));
  }
  // (key, from HTML, a hash of the plain text: a changed text is converted anew)
  mutable std::map<std::tuple<BodyKey, bool, std::size_t>, SegmentList> segment_cache;
  mutable std::size_t segment_cache_bytes = 0;
  mutable std::map<std::pair<Uuid, std::string>, ConversationList> visible_cache;
  mutable std::map<Uuid, ConversationList> unified_cache;
  mutable std::optional<ConversationList> search_view_cache;
  // The message ids of the unified list search answers were last matched
  // against; shared with the searches running.
  std::shared_ptr<const MessageIndex> unified_ids;
  // Per account, which grouping the cached unified list is: each grouping
  // gets a new number, and patches that move no conversation keep it, so a
  // search answer cut from one list of a number is cut alike from another.
  mutable std::map<Uuid, std::uint64_t> unified_shape;
  mutable std::uint64_t unified_numbers = 0;
  // Per account, the regrouping awaited from a worker, by number; outdated
  // when the mail changed after it was asked for, retitled when only the
  // titles did (its answer is titled again rather than grouped again).
  struct PendingRegroup {
    std::uint64_t number = 0;
    bool outdated = false;
    bool retitled = false;
  };
  std::map<Uuid, PendingRegroup> unified_regroups;

 private:
  // Finds the open conversation again by its identity after the visible
  // list changed; closes the chat when it is gone.
  void reselect_open_conversation();
  // Lets go of the visible, unified and search-view caches.
  void drop_visible_data();
  // The selected account when a pending folder operation belongs to it;
  // otherwise drops the pending operations.
  const core::model::Account* folder_op_target();
};

}  // namespace vandorelle::app_logic::state
