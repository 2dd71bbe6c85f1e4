// Start-up and the single dispatch of application messages.

#include <variant>

#include "app-logic/state/handlers/handlers.hpp"
#include "config/directories.hpp"
#include "logging/log.hpp"

namespace vandorelle::app_logic::state {

namespace {
constexpr std::string_view kTarget = "vandorelle_app_logic::state";
}

std::pair<Vandorelle, Effects> Vandorelle::boot(config::secret_store::SecretStoreHandle secrets,
                                                std::shared_ptr<Outside> outside) {
  return boot_with(config::ConfigStore(config::config_file_path()), std::move(secrets), std::move(outside));
}

std::pair<Vandorelle, Effects> Vandorelle::boot_with(config::ConfigStore store,
                                                     config::secret_store::SecretStoreHandle secrets,
                                                     std::shared_ptr<Outside> outside) {
  Vandorelle state;
  // An unreadable configuration starts the program with the defaults; the
  // file stays as it is until the next save replaces it.
  if (auto loaded = store.load()) state.config = std::move(*loaded);
  // The store is handed over only after loading from it above.
  state.config_store = std::move(store);
  state.secrets = std::move(secrets);
  state.outside = std::move(outside);
  if (!state.config.accounts.empty()) state.selected_account = 0;
  // Runs before the effects are built, since each cached load carries its account's all-mail
  // folders. The configuration keys them by the id's text, the state by the id itself; an account
  // without an entry gets none here.
  for (const auto& account : state.config.accounts) {
    auto known = state.config.all_mail_folders.find(account.id.to_string());
    if (known != state.config.all_mail_folders.end()) state.all_mail_folders[account.id] = known->second;
  }

  Effects effects;
  // Effects start in order: the cached load of each account comes first, then pruning, then the
  // loads from load_all.
  for (const auto& account : state.config.accounts) {
    effects.emplace_back(Effect::LoadCachedAccount{account, state.all_mail_list(account.id)});
  }
  for (auto& effect : state.prune_all()) effects.push_back(std::move(effect));
  for (auto& effect : state.load_all()) effects.push_back(std::move(effect));
  return {std::move(state), std::move(effects)};
}

Effects Vandorelle::update(Message message) {
  // The level is checked first so that the message's name is worked out only when tracing. This
  // must come before the dispatch, which moves the payload out.
  if (logging::enabled(logging::Level::Trace, kTarget)) {
    logging::trace(kTarget, "update", {{"message", debug_name(message)}});
  }
  // The payload's type picks the `handle` overload, so a new message type without a matching one
  // does not compile. Each handler receives the payload as an rvalue and may take its contents.
  return std::visit([this](auto&& payload) { return handle(*this, std::move(payload)); }, std::move(message.value));
}

}  // namespace vandorelle::app_logic::state
