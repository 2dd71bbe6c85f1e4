/*
 * A check's request and its result both carry `manual`, so whoever handles the result can tell
 * which kind of check it answers.
 */
#pragma once
// Messages of the software update check and installation.

#include "app-logic/state/messages/common.hpp"
#include "updater/check.hpp"

namespace vandorelle::app_logic::state::msg {

struct CheckForUpdate {
  std::string current_version;
  bool manual = false;
};
struct UpdateCheckFinished {
  // Error text, success without update info, or success with it.
  std::expected<std::optional<updater::UpdateInfo>, std::string> result;
  bool manual = false;
};
struct InstallUpdate {};
struct UpdateInstalled {
  Outcome result;
};
struct DismissUpdate {};
struct SkipUpdateVersion {};
struct SetAutoUpdateCheck {
  bool enabled = true;
};

}  // namespace vandorelle::app_logic::state::msg
