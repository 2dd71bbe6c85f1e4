/*
 * Decides which role a server folder plays. Attributes count first; only when none of the three
 * special-use roles is among them does the folder's name decide. Comparisons run on ASCII
 * lower-cased text, so the constants they use must be written in lower case. attribute_text
 * normalises single attributes into the texts that classify_folder reads.
 */
#include "providers/imap/client/folder_kind.hpp"

#include <algorithm>
#include <array>

#include "core/text.hpp"

namespace vandorelle::providers::imap::client {
namespace {

using core::text::ascii_lower;

bool has_attribute(std::span<const std::string> attributes, std::string_view lowered) {
  return std::any_of(attributes.begin(), attributes.end(),
                     [&](const std::string& a) { return ascii_lower(a) == lowered; });
}

FolderKind kind_from_name(std::string_view name) {
  const std::string lowered = ascii_lower(name);
  // Only the last piece counts: "INBOX/Sent Items" is judged by "sent items" and becomes Sent. A
  // name ending in a separator leaves an empty piece, which gives Other.
  const auto cut = lowered.find_last_of("/.");
  const std::string_view last =
      cut == std::string::npos ? std::string_view(lowered) : std::string_view(lowered).substr(cut + 1);
  // Inbox needs the whole piece to match, the others only a substring. Trash is tested before
  // Sent, so "deleted sent" is Trash.
  if (last == "inbox") return FolderKind::Inbox;
  if (last.find("trash") != std::string_view::npos || last.find("deleted") != std::string_view::npos) {
    return FolderKind::Trash;
  }
  if (last.find("sent") != std::string_view::npos) return FolderKind::Sent;
  return FolderKind::Other;
}

}  // namespace

std::string_view to_string(FolderKind kind) {
  switch (kind) {
    case FolderKind::Inbox: return "Inbox";
    case FolderKind::Sent: return "Sent";
    case FolderKind::Trash: return "Trash";
    case FolderKind::All: return "All";
    case FolderKind::Other: return "Other";
  }
  return "Other";
}

FolderKind classify_folder(std::string_view name, std::span<const std::string> attributes) {
  if (has_attribute(attributes, "\\all")) return FolderKind::All;
  if (has_attribute(attributes, "\\trash")) return FolderKind::Trash;
  if (has_attribute(attributes, "\\sent")) return FolderKind::Sent;
  return kind_from_name(name);
}

std::optional<std::string> attribute_text(std::string_view attribute) {
  const std::string lowered = ascii_lower(attribute);
  if (lowered == "\\all") return "\\All";
  if (lowered == "\\sent") return "\\Sent";
  if (lowered == "\\trash") return "\\Trash";
  static constexpr std::array<std::string_view, 8> kDropped = {
      "\\noinferiors", "\\noselect", "\\marked", "\\unmarked", "\\archive", "\\drafts", "\\flagged", "\\junk"};
  if (std::find(kDropped.begin(), kDropped.end(), lowered) != kDropped.end()) return std::nullopt;
  return std::string(attribute);
}

}  // namespace vandorelle::providers::imap::client
