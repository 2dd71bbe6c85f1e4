/*
 * Maps the alternative held by an action or an effect to a fixed word through its variant index.
 * Both tables must therefore list their entries in the order of the variant's alternatives.
 */
#include "app-logic/effect/effect.hpp"

#include <array>

namespace vandorelle::app_logic::effect {

std::string_view BatchAction::verb() const {
  // The words complete "Failed to ... a message" in the batch status, so they stay bare verbs.
  static constexpr std::array<std::string_view, 3> kVerbs = {"move", "trash", "delete"};
  return kVerbs[value.index()];
}

Effect::Effect(const Effect&) = default;
Effect::Effect(Effect&&) noexcept = default;
Effect& Effect::operator=(const Effect&) = default;
Effect& Effect::operator=(Effect&&) noexcept = default;
Effect::~Effect() = default;

std::string_view debug_name(const Effect& effect) {
  // The size comes from the variant: a surplus name does not compile, but a missing one leaves an
  // empty last entry.
  static constexpr std::array<std::string_view, std::variant_size_v<Effect::Variant>> kNames = {
      "LoadAccount",    "LoadCachedAccount", "LookUpServerSettings", "GoogleSignIn", "RevokeGoogleAccess",
      "SendReply",      "Search",            "DebounceSearch",       "PickAttachments", "SaveAttachment",
      "ExportLogs",     "OpenAttachment",    "Batch",                "OpenHtmlView", "FetchBodies",
      "Backfill",       "Prune",             "Folder",               "LoadFolders",  "SetSeen",
      "CheckForUpdate", "InstallUpdate",     "GroupUnified"};
  return kNames[effect.value.index()];
}

}  // namespace vandorelle::app_logic::effect
