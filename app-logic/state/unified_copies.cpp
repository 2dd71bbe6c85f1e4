#include "app-logic/state/unified_copies.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace vandorelle::app_logic::state {

std::vector<bool> copies_to_keep(std::span<const core::model::Message> messages,
                                 std::span<const std::string> all_mail_folders) {
  auto rank = [&](const core::model::Message& m) {
    if (m.is_trashed) return 2;
    return std::ranges::find(all_mail_folders, m.folder) != all_mail_folders.end() ? 1 : 0;
  };
  std::unordered_map<std::string_view, std::size_t> chosen;  // id -> index of the copy kept
  for (std::size_t i = 0; i < messages.size(); ++i) {
    auto [it, first] = chosen.try_emplace(messages[i].id, i);
    if (!first && rank(messages[i]) < rank(messages[it->second])) it->second = i;
  }
  std::vector<bool> keep(messages.size(), false);
  for (const auto& [id, index] : chosen) keep[index] = true;
  return keep;
}

void keep_one_copy_each(std::vector<core::model::Message>& messages, std::span<const std::string> all_mail_folders) {
  const auto keep = copies_to_keep(messages, all_mail_folders);
  std::vector<core::model::Message> kept;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (keep[i]) kept.push_back(std::move(messages[i]));
  }
  messages = std::move(kept);
}

std::span<const std::string> all_mail_of(const std::map<core::Uuid, std::vector<std::string>>& all_mail_folders,
                                         const core::Uuid& account_id) {
  auto it = all_mail_folders.find(account_id);
  if (it == all_mail_folders.end()) return {};
  return it->second;
}

}  // namespace vandorelle::app_logic::state
