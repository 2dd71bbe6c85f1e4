#pragma once
// Progress of a refresh: new messages whose headers are fetched / to fetch.
// Written by the providers' folder sync, read by the views without a lock.

#include <atomic>
#include <cstdint>
#include <memory>

namespace vandorelle::core::sync_progress {

struct Inner {
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};
};

using SyncProgress = std::shared_ptr<Inner>;

inline SyncProgress make() { return std::make_shared<Inner>(); }

}  // namespace vandorelle::core::sync_progress
