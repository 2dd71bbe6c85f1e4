#pragma once
// What the incremental sync remembers of one server folder.

#include <cstdint>

namespace vandorelle::providers::imap::store {

struct FolderState {
  std::uint32_t uidvalidity = 0;
  std::uint32_t uidnext = 0;
  std::uint64_t highestmodseq = 0;

  friend bool operator==(const FolderState&, const FolderState&) = default;
};

}  // namespace vandorelle::providers::imap::store
