#pragma once
// One running program per set of folders. Two processes on one folder would
// write the same configuration, logs and mail caches; so the program holds an
// exclusive lock on a file in every folder it writes (the data root when
// VANDORELLE_DATA_DIR is present, else the configuration, local data and
// cache directories) for its whole life, taken before it writes anything. A
// second start that shares any of these folders finds its lock taken and
// ends. The system drops the locks when the process ends, however it ends.

#include <expected>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "core/fd.hpp"

namespace vandorelle::config {

class InstanceLock {
 public:
  explicit InstanceLock(std::vector<core::UniqueFd> fds) : fds_(std::move(fds)) {}

 private:
  std::vector<core::UniqueFd> fds_;
};

struct InstanceLockError {
  // Another process holds the folder: `folder` is where.
  struct AlreadyRunning {
    std::filesystem::path folder;
  };
  // The lock could not be taken at all (no folder, read-only disk): the text.
  struct Unavailable {
    std::string text;
  };
  std::variant<AlreadyRunning, Unavailable> value;

  std::string to_string() const;
};

// The lock files, "vandorelle.lock" in each folder the program writes: the
// data root alone when VANDORELLE_DATA_DIR is present, else the local data,
// configuration and cache directories (in this order).
std::expected<std::vector<std::filesystem::path>, std::string> instance_lock_paths();

// Creates the folders (private to the user) and files when missing and takes
// every lock without waiting; all or none.
std::expected<InstanceLock, InstanceLockError> lock_data_folder();

}  // namespace vandorelle::config
