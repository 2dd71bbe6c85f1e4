#pragma once
// A private temporary folder for one test, removed with everything in it
// (made writable again first, for tests that take permissions away).

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vandorelle::testing {

class TempDir {
 public:
  // `mode`: the folder's permissions; 0755 lets other users of a test (a
  // mail server, an unprivileged child) reach into it.
  explicit TempDir(std::filesystem::perms mode = std::filesystem::perms::owner_all) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vandorelle-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    std::filesystem::permissions(path_, mode);
  }
  ~TempDir() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ec)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vandorelle::testing
