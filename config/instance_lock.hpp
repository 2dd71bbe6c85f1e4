#pragma once
// One running program per data folder. Two processes on one folder would
// write the same configuration and mail caches; so the program holds an
// exclusive lock on a file in its data folder for its whole life, and a
// second start on that folder finds it taken and ends. The system drops the
// lock when the process ends, however it ends.

#include <expected>
#include <filesystem>
#include <string>
#include <variant>

#include "core/fd.hpp"

namespace vandorelle::config {

class InstanceLock {
 public:
  explicit InstanceLock(core::UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  core::UniqueFd fd_;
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

// The lock file of the data folder: "vandorelle.lock" below the data root
// when VANDORELLE_DATA_DIR is present, else in the local data directory.
std::expected<std::filesystem::path, std::string> instance_lock_path();

// Creates the folder and the file when missing and takes the lock without
// waiting.
std::expected<InstanceLock, InstanceLockError> lock_data_folder();

}  // namespace vandorelle::config
