#pragma once
// What `update` asks the outside world to do. Each effect owns copies of what
// it needs (never references into the state) and is answered by exactly one
// application message. No effect carries a secret: work that logs in builds
// the account's credential supplier on its worker.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app-logic/one_of.hpp"
#include "app-logic/state/message_index.hpp"
#include "core/cancellation.hpp"
#include "core/model.hpp"
#include "core/sync_progress.hpp"
#include "mailer/outgoing_message.hpp"
#include "updater/check.hpp"

namespace vandorelle::app_logic::effect {

using core::Uuid;
using core::model::Account;
using core::model::SmtpConfig;
using MailMessage = core::model::Message;

struct FolderOp {
  struct Create {
    std::string name;
  };
  struct Rename {
    std::string from;
    std::string to;
  };
  struct Delete {
    std::string name;
  };
  std::variant<Create, Rename, Delete> value;
};

struct BatchAction {
  struct Move {
    std::string destination;
  };
  struct Trash {};
  struct Delete {};
  std::variant<Move, Trash, Delete> value;

  // The verb of failure texts: "move", "trash" or "delete".
  std::string_view verb() const;
};

namespace effects {

struct LoadAccount {
  Account account;
  core::sync_progress::SyncProgress progress;
  std::vector<std::string> all_mail_folders{};  // the unified list shows their copies last
  // The cache version the state's lists were read at: when the cache is
  // still there, the answer says so instead of carrying every message again.
  std::optional<std::uint64_t> known_version{};
};
struct LoadCachedAccount {
  Account account;
  std::vector<std::string> all_mail_folders{};  // as the last folder listing named them
};
struct LookUpServerSettings {
  std::string email;
};
struct GoogleSignIn {
  std::optional<Uuid> account_id;  // the account to re-authenticate; none for a new one
  // Ends the browser wait when the sign-in is abandoned; also names this
  // sign-in in its answer.
  std::shared_ptr<core::Cancellation> cancel = std::make_shared<core::Cancellation>();
};
struct RevokeGoogleAccess {
  Uuid account_id;
};
struct SendReply {
  Account account;
  SmtpConfig smtp;
  mailer::OutgoingMessage message;
  // The conversation the reply was written in, so that the answer clears the
  // composer only while it still shows that conversation.
  std::string conversation_key;
};
struct Search {
  Account account;
  std::string query;
  std::uint64_t generation = 0;
  // The account's unified list when the search started and, when one was
  // built, the index of its ids: the worker cuts the answer from them.
  state::ConversationList unified = {};
  std::shared_ptr<const state::MessageIndex> index = {};
  // Which grouping `unified` is (see Vandorelle::unified_shape).
  std::uint64_t shape = 0;
};
struct DebounceSearch {
  std::uint64_t generation = 0;
};
struct PickAttachments {};
struct AttachmentTarget {
  Account account;
  MailMessage message;
  std::string filename;
  std::size_t index = 0;
};
struct SaveAttachment : AttachmentTarget {};
struct ExportLogs {};
struct OpenAttachment : AttachmentTarget {};
struct Batch {
  Account account;
  std::vector<MailMessage> targets;  // in the order to process
  std::string success_text;
  BatchAction action;
};
struct OpenHtmlView {
  Uuid account_id;  // the message's account
  std::string message_id;
  std::string html;
};
struct FetchBodies {
  Account account;
  std::vector<MailMessage> messages;
};
struct Backfill {
  Account account;
};
struct Prune {
  Account account;
};
struct Folder {
  Account account;
  FolderOp op;
};
struct LoadFolders {
  Account account;
};
struct SetSeen {
  Account account;
  MailMessage message;
  bool seen = false;
};
struct CheckForUpdate {
  std::string version;
  bool manual = false;
};
struct InstallUpdate {
  updater::UpdateInfo info;
};
// Groups the account's unified list again off the UI thread, from a copy of
// its per-folder list, titled with `titles`; `number` names this grouping in
// the answer, so that the state takes only the one it waits for.
struct GroupUnified {
  Account account;
  std::vector<state::Conversation> per_folder;
  std::vector<std::string> all_mail_folders;
  std::map<std::string, std::string> titles;
  std::uint64_t number = 0;
};

}  // namespace effects

struct Effect : OneOf<effects::LoadAccount, effects::LoadCachedAccount, effects::LookUpServerSettings,
                     effects::GoogleSignIn, effects::RevokeGoogleAccess, effects::SendReply, effects::Search,
                     effects::DebounceSearch, effects::PickAttachments, effects::SaveAttachment, effects::ExportLogs,
                     effects::OpenAttachment, effects::Batch, effects::OpenHtmlView, effects::FetchBodies,
                     effects::Backfill, effects::Prune, effects::Folder, effects::LoadFolders, effects::SetSeen,
                     effects::CheckForUpdate, effects::InstallUpdate, effects::GroupUnified> {
  using OneOf::OneOf;

  // Out of line: the variant's copies, moves and destruction are built for
  // every alternative at once, which is worth compiling only once.
  Effect(const Effect&);
  Effect(Effect&&) noexcept;
  Effect& operator=(const Effect&);
  Effect& operator=(Effect&&) noexcept;
  ~Effect();

  using LoadAccount = effects::LoadAccount;
  using LoadCachedAccount = effects::LoadCachedAccount;
  using LookUpServerSettings = effects::LookUpServerSettings;
  using GoogleSignIn = effects::GoogleSignIn;
  using RevokeGoogleAccess = effects::RevokeGoogleAccess;
  using SendReply = effects::SendReply;
  using Search = effects::Search;
  using DebounceSearch = effects::DebounceSearch;
  using PickAttachments = effects::PickAttachments;
  using SaveAttachment = effects::SaveAttachment;
  using ExportLogs = effects::ExportLogs;
  using OpenAttachment = effects::OpenAttachment;
  using Batch = effects::Batch;
  using OpenHtmlView = effects::OpenHtmlView;
  using FetchBodies = effects::FetchBodies;
  using Backfill = effects::Backfill;
  using Prune = effects::Prune;
  using Folder = effects::Folder;
  using LoadFolders = effects::LoadFolders;
  using SetSeen = effects::SetSeen;
  using CheckForUpdate = effects::CheckForUpdate;
  using InstallUpdate = effects::InstallUpdate;
  using GroupUnified = effects::GroupUnified;
};

using Effects = std::vector<Effect>;

// The variant's name ("LoadAccount"), the only part of an effect that is logged.
std::string_view debug_name(const Effect& effect);

}  // namespace vandorelle::app_logic::effect
