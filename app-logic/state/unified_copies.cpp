#include "app-logic/state/unified_copies.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace vandorelle::app_logic::state {

namespace {

// `at(i)` is the i-th of `count` messages.
template <typename At>
std::vector<bool> keep_flags(std::size_t count, At at, std::span<const std::string> all_mail_folders) {
  auto rank = [&](const core::model::Message& m) {
    if (m.is_trashed) return 2;
    return std::ranges::find(all_mail_folders, m.folder) != all_mail_folders.end() ? 1 : 0;
  };
  std::unordered_map<std::string_view, std::size_t> chosen;  // id -> index of the copy kept
  chosen.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto [it, first] = chosen.try_emplace(at(i).id, i);
    if (!first && rank(at(i)) < rank(at(it->second))) it->second = i;
  }
  // Every copy in the chosen copy's folder stays: two there are two messages
  // (twins without a Message-ID share their computed id), not one twice.
  std::vector<bool> keep(count, false);
  for (std::size_t i = 0; i < count; ++i) keep[i] = at(i).folder == at(chosen.at(at(i).id)).folder;
  return keep;
}

}  // namespace

std::vector<bool> copies_to_keep(std::span<const core::model::Message> messages,
                                 std::span<const std::string> all_mail_folders) {
  return keep_flags(messages.size(), [&](std::size_t i) -> const core::model::Message& { return messages[i]; },
                    all_mail_folders);
}

std::vector<bool> copies_to_keep(std::span<const core::model::MessagePtr> messages,
                                 std::span<const std::string> all_mail_folders) {
  return keep_flags(messages.size(), [&](std::size_t i) -> const core::model::Message& { return *messages[i]; },
                    all_mail_folders);
}

std::span<const std::string> all_mail_of(const std::map<core::Uuid, std::vector<std::string>>& all_mail_folders,
                                         const core::Uuid& account_id) {
  auto it = all_mail_folders.find(account_id);
  if (it == all_mail_folders.end()) return {};
  return it->second;
}

}  // namespace vandorelle::app_logic::state
