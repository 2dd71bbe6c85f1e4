/*
 * Streams a release archive through libarchive and writes out the one file that is the program's
 * binary. extract_binary() drives the loop: next_entry() reads and vets each header, is_binary()
 * picks the first match, and write_binary() with copy_entry() puts its data on disk under a size
 * limit. Later entries are still vetted, so a bad one fails the call even after the binary was
 * written. In that case the file stays in the destination folder, for the caller to remove.
 */
#include "core/text.hpp"
#include "updater/extract.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include <fmt/core.h>

namespace vandorelle::updater {
namespace {

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Archive = std::unique_ptr<archive, ArchiveDeleter>;

constexpr size_t kReadBlock = 8 * 1024;

// libarchive may have no text for the error, in which case a general one is used.
UpdateError archive_error(archive* a) {
  const char* text = archive_error_string(a);
  return UpdateError::io(text ? text : "could not read the update archive");
}

UpdateError too_large(std::uint64_t max_bytes) {
  return UpdateError::io(fmt::format("the {} binary in the update archive exceeds {} bytes", kBinaryName, max_bytes));
}

// "app-1.2/vandorelle" gives "vandorelle"; a path ending in a slash gives an empty name.
std::string_view last_component(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Why the entry makes the whole archive suspect, if it does.
std::optional<std::string_view> refusal(archive_entry* entry, std::string_view path) {
  if (path.empty()) return "it has no name";
  if (path.front() == '/') return "its path is absolute";
  // Compares whole components, so "a/../b" is refused at offset 2 while "a..b" passes. After the
  // last component slash equals the path's size, which puts start one past it and ends the loop.
  for (size_t start = 0; start <= path.size();) {
    const size_t slash = std::min(path.find('/', start), path.size());
    if (path.substr(start, slash - start) == "..") return "its path leaves the archive";
    start = slash + 1;
  }
  // GNU hard links come back as regular files of size 0: check the link itself.
  if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) return "it is a link";
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR: return std::nullopt;
    case AE_IFLNK: return "it is a link";
    default: return "it is a device or special file";
  }
}

std::expected<void, UpdateError> copy_entry(archive* a, int fd, std::uint64_t max_bytes) {
  std::array<char, 64 * 1024> buffer;
  std::uint64_t total = 0;
  for (;;) {
    const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
    if (n == 0) return {};
    if (n < 0) return std::unexpected(archive_error(a));
    // Counts the bytes actually delivered, and does so before writing them, so the block that
    // crosses the limit never reaches the disk. With a limit of 100000, the first 65536 bytes are
    // written and a second full block, making 131072, is refused.
    total += static_cast<std::uint64_t>(n);
    if (total > max_bytes) return std::unexpected(too_large(max_bytes));
    for (const char* p = buffer.data(); p < buffer.data() + n;) {
      const ssize_t written = ::write(fd, p, static_cast<size_t>(buffer.data() + n - p));
      // An interrupted write took nothing, so the same bytes are tried again. A short write moves
      // p forward by what was taken.
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return std::unexpected(UpdateError::io(std::strerror(errno)));
      p += written;
    }
  }
}

std::expected<std::filesystem::path, UpdateError> write_binary(archive* a, archive_entry* entry,
                                                               const std::filesystem::path& destination,
                                                               std::uint64_t max_bytes) {
  // Refuses on the declared size before any file is created; copy_entry() still enforces the limit
  // when no size is given.
  if (archive_entry_size_is_set(entry) && static_cast<std::uint64_t>(archive_entry_size(entry)) > max_bytes) {
    return std::unexpected(too_large(max_bytes));
  }
  const auto path = destination / kBinaryName;
  // O_NOFOLLOW makes the open fail if a symbolic link already has this name, instead of writing
  // through it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(UpdateError::io(std::strerror(errno)));
  auto copied = copy_entry(a, fd, max_bytes);
  // The mode given to open() is reduced by the umask and ignored for an existing file; fchmod()
  // sets exactly 0755.
  if (copied && ::fchmod(fd, 0755) != 0) copied = std::unexpected(UpdateError::io(std::strerror(errno)));
  // The descriptor is closed on success and failure alike. A close error counts only if nothing
  // failed before, so the first cause is the one reported.
  if (::close(fd) != 0 && copied) copied = std::unexpected(UpdateError::io(std::strerror(errno)));
  if (!copied) return std::unexpected(copied.error());
  return path;
}

// The next entry, checked; none at the end of the archive. The compression
// is known once the first header has been read: libarchive reads a plain tar
// even with only the XZ filter enabled, so it is checked then.
std::expected<archive_entry*, UpdateError> next_entry(archive* a, bool first) {
  archive_entry* entry = nullptr;
  const int status = archive_read_next_header(a, &entry);
  // A warning still comes with a usable entry, so only results below ARCHIVE_WARN stop the
  // extraction.
  if (status < ARCHIVE_WARN && status != ARCHIVE_EOF) return std::unexpected(archive_error(a));
  // Tested before the end-of-archive case, so an uncompressed archive without entries is refused
  // as well.
  if (first && archive_filter_code(a, 0) != ARCHIVE_FILTER_XZ) {
    return std::unexpected(UpdateError::io("refusing the update archive: it is not XZ-compressed"));
  }
  if (status == ARCHIVE_EOF) return nullptr;
  const char* raw = archive_entry_pathname(entry);
  // A missing path becomes an empty one, which refusal() rejects.
  const std::string_view path = raw ? raw : "";
  if (auto why = refusal(entry, path)) {
    return std::unexpected(
        UpdateError::io(fmt::format("refusing the update archive: entry {} is not allowed: {}", core::text::debug_quoted(path), *why)));
  }
  return entry;
}

// A folder may carry the binary's name and pass the vetting, so the file type is checked here too.
bool is_binary(archive_entry* entry) {
  const char* raw = archive_entry_pathname(entry);
  return archive_entry_filetype(entry) == AE_IFREG && raw && last_component(raw) == kBinaryName;
}

}  // namespace

std::expected<std::filesystem::path, UpdateError> extract_binary(const std::filesystem::path& archive_path,
                                                                 const std::filesystem::path& destination,
                                                                 std::uint64_t max_bytes) {
  Archive a(archive_read_new());
  if (!a) return std::unexpected(UpdateError::io("could not read the update archive"));
  archive_read_support_filter_xz(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_filename(a.get(), archive_path.c_str(), kReadBlock) != ARCHIVE_OK) {
    return std::unexpected(archive_error(a.get()));
  }
  std::optional<std::filesystem::path> binary;
  for (bool first = true;; first = false) {
    auto entry = next_entry(a.get(), first);
    if (!entry) return std::unexpected(entry.error());
    if (!*entry) break;
    // Once a binary is found, further matches are passed over; asking for the next header skips
    // their data.
    if (binary || !is_binary(*entry)) continue;
    auto written = write_binary(a.get(), *entry, destination, max_bytes);
    if (!written) return std::unexpected(written.error());
    binary = std::move(*written);
  }
  // Read to the end even after the binary: the XZ integrity check of a block
  // is only seen once the whole block has been decoded.
  if (!binary) return std::unexpected(UpdateError::binary_missing(std::string(kBinaryName)));
  return *binary;
}

}  // namespace vandorelle::updater
