#include "app-logic/attachments/temp_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "app-logic/attachments/file_name.hpp"
#include "app-logic/attachments/message_key.hpp"
#include "core/fd.hpp"

namespace vandorelle::app_logic::attachments {
namespace {

namespace fs = std::filesystem;
using core::UniqueFd;

std::unexpected<std::error_code> last_error() { return std::unexpected(std::error_code(errno, std::system_category())); }

std::expected<UniqueFd, std::error_code> open_folder(int at, const char* name) {
  UniqueFd fd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return last_error();
  return fd;
}

std::expected<void, std::error_code> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

// Replaces `name` in the folder `at` by a new file holding `bytes`. The
// file is created anew (O_EXCL, never through a link) rather than truncated,
// so whatever stood there before is never written through.
std::expected<void, std::error_code> replace_file(int at, const std::string& name, std::span<const std::uint8_t> bytes) {
  constexpr int kAttempts = 3;  // another open of the same file may win in between
  for (int attempt = 0;; ++attempt) {
    if (::unlinkat(at, name.c_str(), 0) != 0 && errno != ENOENT) return last_error();
    UniqueFd fd(::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
      if (errno == EEXIST && attempt + 1 < kAttempts) continue;
      return last_error();
    }
    if (::fchmod(fd.get(), 0600) != 0) return last_error();  // whatever the umask says
    if (auto written = write_all(fd.get(), bytes); !written) return written;
    if (!fd.close()) return last_error();
    return {};
  }
}

// Whether the regular file `name` in the folder `at` holds exactly `bytes`.
std::expected<bool, std::error_code> holds_exactly(int at, const std::string& name,
                                                   std::span<const std::uint8_t> bytes) {
  UniqueFd fd(::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return last_error();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return last_error();
  if (static_cast<std::uint64_t>(st.st_size) != bytes.size()) return false;
  std::vector<std::uint8_t> kept(bytes.size());
  std::size_t got = 0;
  while (got < kept.size()) {
    const ssize_t n = ::read(fd.get(), kept.data() + got, kept.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    if (n == 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return std::equal(kept.begin(), kept.end(), bytes.begin());
}

// What stands at a name where an attachment's copy goes.
enum class Kept { Nothing, Same, Edited };

// A regular file there is a copy opened before: the same bytes, or changed
// since (by the user, in the application it was opened with). Anything else
// there (a link, a pipe) is no copy of ours and counts as nothing.
std::expected<Kept, std::error_code> kept_copy(int at, const std::string& name, std::span<const std::uint8_t> bytes) {
  struct stat st {};
  if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Kept::Nothing;
    return last_error();
  }
  if (!S_ISREG(st.st_mode)) return Kept::Nothing;
  auto same = holds_exactly(at, name, bytes);
  if (!same) return std::unexpected(same.error());
  return *same ? Kept::Same : Kept::Edited;
}

// How many numbered copies of one attachment a folder takes before opening
// it gives up.
constexpr unsigned kMaxCopies = 100;

// The private folder, made when missing. One that is there already must be
// a real folder of this user's that nobody else may enter: in a shared
// temporary directory anyone could have made it first.
std::expected<UniqueFd, std::error_code> open_private_folder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return last_error();
  auto fd = open_folder(AT_FDCWD, folder.c_str());
  if (!fd) return fd;
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return last_error();
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return std::unexpected(std::make_error_code(std::errc::permission_denied));
  return fd;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool absolute_folder(const char* value) {
  std::error_code ec;
  return value != nullptr && value[0] == '/' && fs::is_directory(value, ec);
}

}  // namespace

TempFiles::TempFiles(fs::path parent) : folder_(std::move(parent) / ("vandorelle-" + std::to_string(::geteuid()))) {}

TempResult TempFiles::write_attachment(std::string_view message_id, std::string_view file_name,
                                       std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  auto root_fd = open_private_folder(folder_);
  if (!root_fd) return std::unexpected(root_fd.error());
  const std::string sub = "vandorelle-att-" + message_key(message_id);
  if (::mkdirat(root_fd->get(), sub.c_str(), 0700) != 0 && errno != EEXIST) return last_error();
  auto sub_fd = open_folder(root_fd->get(), sub.c_str());
  if (!sub_fd) return std::unexpected(sub_fd.error());
  // A copy opened before is used again while it holds the attachment as it
  // came; once edited it is the user's, and the attachment gets a new copy
  // beside it ("report (2).pdf").
  const std::string cleaned = clean_file_name(file_name);
  for (unsigned number = 1; number <= kMaxCopies; ++number) {
    const std::string name = number == 1 ? cleaned : numbered_file_name(cleaned, number);
    auto kept = kept_copy(sub_fd->get(), name, bytes);
    if (!kept) return std::unexpected(kept.error());
    if (*kept == Kept::Edited) continue;
    if (*kept == Kept::Nothing) {
      if (auto written = replace_file(sub_fd->get(), name, bytes); !written) return std::unexpected(written.error());
    }
    return folder_ / sub / name;
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

TempResult TempFiles::write_html(std::string_view message_id, std::string_view document) {
  std::lock_guard lock(mutex_);
  auto root_fd = open_private_folder(folder_);
  if (!root_fd) return std::unexpected(root_fd.error());
  const std::string name = "vandorelle-" + message_key(message_id) + ".html";
  if (auto written = replace_file(root_fd->get(), name, as_bytes(document)); !written)
    return std::unexpected(written.error());
  return folder_ / name;
}

fs::path temp_parent() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); absolute_folder(runtime)) return runtime;
  if (const char* tmp = std::getenv("TMPDIR"); absolute_folder(tmp)) return tmp;
  return "/tmp";
}

namespace {
// Never destroyed: effects may still run on other threads while static
// objects are torn down.
TempFiles& process_files() {
  static auto* files = new TempFiles(temp_parent());
  return *files;
}
}  // namespace

TempResult write_attachment_temp(std::string_view message_id, std::string_view file_name,
                                 std::span<const std::uint8_t> bytes) {
  return process_files().write_attachment(message_id, file_name, bytes);
}

TempResult write_html_temp(std::string_view message_id, std::string_view document) {
  return process_files().write_html(message_id, document);
}

}  // namespace vandorelle::app_logic::attachments
