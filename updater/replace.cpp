/*
 * Swaps a new executable in by copying it to a temporary file in the target's folder and renaming
 * that over the target. The order matters: contents, mode and flush come first, so that the
 * target's name does not refer to a half-written file, and the folder is flushed last to make the
 * rename itself durable.
 */
#include "core/fd.hpp"
#include "updater/replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vandorelle::updater {
namespace {

// Reads errno, so it must run straight after the failed call, before anything else can change it.
std::unexpected<std::string> os_error() { return std::unexpected(std::string(std::strerror(errno))); }

bool copy_all(int from, int to) {
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0;
    // write() may take only part of the buffer, so the loop goes on from where it stopped.
    for (const char* p = buffer.data(); p < buffer.data() + n;) {
      const ssize_t written = ::write(to, p, static_cast<size_t>(buffer.data() + n - p));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return false;
      p += written;
    }
  }
}

// Writes the new contents to `temp` with `mode` and flushes them.
std::expected<void, std::string> fill(const std::filesystem::path& new_binary, core::UniqueFd& temp, mode_t mode) {
  core::UniqueFd source(::open(new_binary.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.get() < 0 || !copy_all(source.get(), temp.get())) return os_error();
  // fchmod is not cut down by the umask, and close is checked because a write error may surface
  // only there.
  if (::fchmod(temp.get(), mode) != 0 || ::fsync(temp.get()) != 0 || !temp.close()) return os_error();
  return {};
}

std::expected<void, std::string> sync_folder(const std::filesystem::path& folder) {
  core::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || ::fsync(dir.get()) != 0) return os_error();
  return {};
}

}  // namespace

std::expected<void, std::string> replace_executable(const std::filesystem::path& new_binary,
                                                    const std::filesystem::path& executable) {
  std::error_code ec;
  // Renaming onto a symbolic link would replace the link, not the program it names.
  const auto target = std::filesystem::canonical(executable, ec);
  if (ec) return std::unexpected(ec.message());
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) return os_error();

  std::string name = (target.parent_path() / ".vandorelle-replace-XXXXXX").native();
  core::UniqueFd temp(::mkostemp(name.data(), O_CLOEXEC));
  if (temp.get() < 0) return os_error();
  auto done = fill(new_binary, temp, old.st_mode & 07777);
  if (done && ::rename(name.c_str(), target.c_str()) != 0) done = os_error();
  // The error text is already stored, so unlink may overwrite errno.
  if (!done) {
    ::unlink(name.c_str());
    return done;
  }
  return sync_folder(target.parent_path());
}

}  // namespace vandorelle::updater
