/*
 * Installs a release over the running executable. After refusing development builds and unusable
 * URLs, download_and_install() makes a temporary folder beside the executable, has fetch_binary()
 * download, verify and unpack the archive there, and passes the result to replace_executable(). A
 * failure at any step returns before the replacement or reports that it failed, and the folder is
 * removed on the way out.
 */
#include "updater/install.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include <fmt/core.h>

#include "core/text.hpp"
#include "logging/log.hpp"
#include "updater/executable.hpp"
#include "updater/replace.hpp"

namespace vandorelle::updater {
namespace {

// Compares component by component, so /b/output/app is not inside /b/out, although the text begins
// the same. A path equal to the folder counts as inside.
bool inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// Either sign is enough: a component named "target" in any letter case, anywhere in the path, or a
// place below the configured build folder. If that folder cannot be resolved, only the first test
// counts.
bool is_build_tree(const std::filesystem::path& executable) {
  for (const auto& component : executable) {
    if (core::text::ascii_lower(component.native()) == "target") return true;
  }
  std::error_code ec;
  const auto build = std::filesystem::weakly_canonical(VANDORELLE_BUILD_DIR, ec);
  return !ec && inside(executable.lexically_normal(), build);
}

// Removes the folder and everything in it when the installation ends.
struct TempFolder {
  std::filesystem::path path;
  explicit TempFolder(std::filesystem::path p) : path(std::move(p)) {}
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

std::expected<std::filesystem::path, UpdateError> make_temp_folder(const std::filesystem::path& parent) {
  // mkdtemp() replaces the six X characters in place, so it needs a writable string, which
  // afterwards holds the real folder name.
  std::string name = (parent / ".vandorelle-update-XXXXXX").native();
  if (!::mkdtemp(name.data())) return std::unexpected(UpdateError::io(std::strerror(errno)));
  return std::filesystem::path(name);
}

// The URL's last segment, unless it could name something other than a file
// inside the temporary folder.
std::string archive_name(const std::string& url) {
  std::string name = url.substr(url.rfind('/') == std::string::npos ? 0 : url.rfind('/') + 1);
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) return "update-archive";
  return name;
}

// The last segment of the URL's path is "." or ".." (percent-encoded or not):
// once normalised, such a URL names a folder, not the archive.
bool ends_in_dot_segment(std::string_view url) {
  // Cut off first, so that a slash inside a query or fragment is not taken for the last path
  // separator.
  url = url.substr(0, url.find_first_of("?#"));
  const auto slash = url.rfind('/');
  std::string segment = core::text::ascii_lower(slash == std::string_view::npos ? url : url.substr(slash + 1));
  // The segment is already lower-case, so %2E is found too. "%2E%2e" becomes ".%2e" and then "..",
  // each search resuming just after the dot put in.
  for (auto at = segment.find("%2e"); at != std::string::npos; at = segment.find("%2e", at + 1)) {
    segment.replace(at, 3, ".");
  }
  return segment == "." || segment == "..";
}

std::expected<std::filesystem::path, UpdateError> fetch_binary(const ReleaseSource& source, const UpdateInfo& info,
                                                               const std::filesystem::path& folder) {
  const auto archive = folder / archive_name(info.asset_url);
  if (auto downloaded = source.download(info.asset_url, archive); !downloaded) {
    return std::unexpected(downloaded.error());
  }
  auto checksum = source.fetch_text(info.checksum_url);
  if (!checksum) return std::unexpected(checksum.error());
  // Verification comes before unpacking, so an archive whose digest does not match is never
  // parsed.
  if (auto verified = verify_sha256(archive, *checksum); !verified) return std::unexpected(verified.error());
  return extract_binary(archive, folder);
}

}  // namespace

// If the executable's path cannot be found, the installation counts as not updatable.
bool is_updatable_install() {
  auto executable = current_executable();
  return executable && !is_build_tree(*executable);
}

std::expected<void, UpdateError> download_and_install(const ReleaseSource& source, const UpdateInfo& info) {
  if (!is_updatable_install()) {
    return std::unexpected(UpdateError::not_updatable("development build or CMake target directory"));
  }
  // Refused here, before a folder is made or anything is downloaded.
  if (ends_in_dot_segment(info.asset_url)) {
    return std::unexpected(UpdateError::network(
        fmt::format("refusing the asset URL {}: its last path segment is a dot segment",
                    core::text::debug_quoted(info.asset_url))));
  }
  auto executable = current_executable();
  if (!executable) return std::unexpected(UpdateError::io(executable.error()));
  if (!executable->has_relative_path()) {
    return std::unexpected(UpdateError::not_updatable("executable has no parent directory"));
  }
  // A folder next to the executable is normally on the same file system, which renaming a file
  // over the executable requires.
  auto folder = make_temp_folder(executable->parent_path());
  if (!folder) return std::unexpected(folder.error());
  // From here on every return removes the folder with the archive and whatever is left of the
  // unpacked files, so the new binary must be in place before this function ends.
  const TempFolder cleanup(*folder);

  auto binary = fetch_binary(source, info, *folder);
  if (!binary) return std::unexpected(binary.error());
  if (auto replaced = replace_executable(*binary, *executable); !replaced) {
    return std::unexpected(UpdateError::io(replaced.error()));
  }
  logging::info("vandorelle_updater::install", "update installed; takes effect on next launch",
                {{"version", info.version.to_string()}});
  return {};
}

}  // namespace vandorelle::updater
