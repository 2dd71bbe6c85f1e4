#pragma once
// The role of a server folder, from its special-use attributes or its name.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vandorelle::providers::imap::client {

enum class FolderKind : std::uint8_t { Inbox = 0, Sent = 1, Trash = 2, All = 3, Other = 4 };

// "Inbox", "Sent", "Trash", "All" or "Other".
std::string_view to_string(FolderKind kind);

struct FolderInfo {
  std::string name;  // as the server listed it; any letter case of INBOX becomes "INBOX"
  FolderKind kind = FolderKind::Other;
  friend bool operator==(const FolderInfo&, const FolderInfo&) = default;
};

// \All, then \Trash, then \Sent among the attribute texts (any letter case);
// failing those, the last piece of the lower-cased name after "/" or ".".
FolderKind classify_folder(std::string_view name, std::span<const std::string> attributes);

// The text a LIST attribute contributes to classify_folder: the three
// special-use roles in their fixed spelling, attributes outside the base and
// special-use sets as sent, nothing for the other standard attributes.
std::optional<std::string> attribute_text(std::string_view attribute);

}  // namespace vandorelle::providers::imap::client
