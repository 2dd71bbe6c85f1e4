/*
 * Applies one action to a list of messages in order and sums the results up in a single status
 * line. run_batch obtains the provider and hands it to apply_batch, which calls apply_one for each
 * message. A failure is counted and the loop goes on, so the two counts add up to the number of
 * targets once the loop has run.
 */
#include "app-logic/effect/batch.hpp"

#include <fmt/format.h>

#include <optional>

#include "app-logic/accounts/provider_for.hpp"
#include "core/sync_progress.hpp"

namespace vandorelle::app_logic::effect {
namespace {

core::provider::Status apply_one(core::provider::EmailProvider& provider, const MailMessage& message,
                                 const BatchAction& action) {
  if (const auto* move = std::get_if<BatchAction::Move>(&action.value)) {
    return provider.move_message(message, move->destination);
  }
  if (std::holds_alternative<BatchAction::Trash>(action.value)) return provider.trash_message(message);
  // Whatever is neither Move nor Trash ends up here and is deleted, so a new kind of action needs
  // its own branch above.
  return provider.delete_message(message);
}

}  // namespace

BatchOutcome apply_batch(core::provider::EmailProvider& provider, const std::vector<MailMessage>& targets,
                         const BatchAction& action, std::string success_text) {
  BatchOutcome outcome;
  std::optional<std::string> last_failure;
  for (const auto& message : targets) {
    auto done = apply_one(provider, message, action);
    if (done) {
      ++outcome.succeeded;
      continue;
    }
    ++outcome.failed;
    last_failure = fmt::format("Failed to {} a message: {}", action.verb(), done.error().to_string());
  }
  // Only the last failure's text survives: if 2 of 5 messages fail, it ends in "(3 of 5 done)". An
  // empty target list counts as success.
  outcome.status = last_failure ? fmt::format("{} ({} of {} done)", *last_failure, outcome.succeeded,
                                              targets.size())
                                : std::move(success_text);
  return outcome;
}

BatchOutcome run_batch(const Account& account, const config::secret_store::SecretStoreHandle& secrets,
                       const std::vector<MailMessage>& targets, const BatchAction& action,
                       std::string success_text) {
  auto provider = state::accounts::provider_for(account, secrets, core::sync_progress::make());
  if (!provider) return BatchOutcome{provider.error(), 0, 0};
  return apply_batch(**provider, targets, action, std::move(success_text));
}

}  // namespace vandorelle::app_logic::effect
