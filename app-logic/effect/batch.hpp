#pragma once
// Several messages moved, trashed or deleted in one go.

#include <cstddef>
#include <string>
#include <vector>

#include "app-logic/effect/effect.hpp"
#include "config/secret_store.hpp"
#include "core/provider.hpp"

namespace vandorelle::app_logic::effect {

struct BatchOutcome {
  // The carried text when nothing failed; else the last failure, followed by
  // how many messages were done, so that the user knows what to check.
  std::string status;
  std::size_t succeeded = 0;
  std::size_t failed = 0;
};

// Goes on past a failing message; nothing is retried.
BatchOutcome apply_batch(core::provider::EmailProvider& provider, const std::vector<MailMessage>& targets,
                         const BatchAction& action, std::string success_text);

// Builds the account's provider once; when that fails its text is the status
// and no message is touched.
BatchOutcome run_batch(const Account& account, const config::secret_store::SecretStoreHandle& secrets,
                       const std::vector<MailMessage>& targets, const BatchAction& action,
                       std::string success_text);

}  // namespace vandorelle::app_logic::effect
