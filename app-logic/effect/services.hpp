#pragma once
// What the effect runner works with besides the effect itself. Copied into
// each effect's worker; everything in it is shared and thread-safe.

#include <chrono>
#include <memory>
#include <string>

#include "app-logic/effect/desktop.hpp"
#include "config/secret_store.hpp"
#include "updater/hosted_manifest_source.hpp"

namespace vandorelle::app_logic::effect {

struct Services {
  config::secret_store::SecretStoreHandle secrets;
  std::shared_ptr<Desktop> desktop;
  std::string manifest_url = updater::default_manifest_url();
  // The search box waits for typing to pause; the back-fill keeps its pace.
  std::chrono::milliseconds search_debounce{1000};
  std::chrono::milliseconds backfill_pause{750};
};

}  // namespace vandorelle::app_logic::effect
