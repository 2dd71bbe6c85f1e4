/*
 * Packs the regular files of one directory into a zip archive. The destination is opened first,
 * then each file is read whole into memory and handed to an in-memory archive, which is compressed
 * and written to the open descriptor only after the directory has been walked. Memory use
 * therefore grows with the total size of the files. Errors travel up as plain text and get their
 * common prefix in the outermost function, which also removes the destination when nothing was
 * found.
 */
#include "app-logic/effect/zip_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <system_error>

#include "app-logic/effect/file_write.hpp"
#include "core/fd.hpp"
#include "http/text.hpp"

namespace vandorelle::app_logic::effect {
namespace {

namespace fs = std::filesystem;
using Fail = std::unexpected<std::string>;

// Device and inode together identify a file whatever path leads to it, so the archive is
// recognised even if source and destination are spelled differently.
struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId&) const = default;
};

// Memory from realloc must go back through free, not delete.
struct MallocFree {
  void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<char, MallocFree>;

struct FileBytes {
  Buffer data;
  std::size_t size = 0;
};

// The whole file as it is now (a log file may still grow while it is read);
// malloc'd because libzip frees it.
std::expected<FileBytes, std::string> read_whole(const fs::path& path) {
  // A link that takes the file's place after the caller's lstat makes the open fail instead of
  // being followed.
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return Fail(last_os_error_text());
  FileBytes out;
  std::size_t capacity = 0;
  for (;;) {
    if (out.size == capacity) {
      // Doubling keeps the number of copies small. A 100 KiB file fills the first 64 KiB, the
      // buffer grows to 128 KiB, the next reads bring the other 36 KiB, and a read of 0 ends the
      // loop. An empty file still gets a buffer, with size 0.
      capacity = capacity ? capacity * 2 : 64 * 1024;
      void* grown = std::realloc(out.data.get(), capacity);
      // A failed realloc leaves the old block alone, and it is still owned by `out`, which frees
      // it.
      if (!grown) return Fail(os_error_text(std::make_error_code(std::errc::not_enough_memory)));
      (void)out.data.release();
      // The old pointer had to be released first: realloc has already disposed of it, and reset
      // would free it a second time.
      out.data.reset(static_cast<char*>(grown));
    }
    ssize_t n = ::read(fd.get(), out.data.get() + out.size, capacity - out.size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(last_os_error_text());
    if (n == 0) return out;
    out.size += static_cast<std::size_t>(n);
  }
}

// A zip archive built in memory, so that the destination is the one file
// this export created, with the permissions it was created with.
class MemoryZip {
 public:
  static std::expected<MemoryZip, std::string> create() {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!source) return Fail(take(error));
    // The extra reference keeps the buffer readable after zip_close, which drops the one the
    // archive took over.
    zip_source_keep(source);
    zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    if (!archive) {
      // Without an archive both references are still held here, hence two calls.
      zip_source_free(source);
      zip_source_free(source);
      return Fail(take(error));
    }
    return MemoryZip(source, archive);
  }

  // The moved-from object is left with null pointers, so its destructor does nothing and each
  // handle is given up once.
  MemoryZip(MemoryZip&& other) noexcept
      : source_(std::exchange(other.source_, nullptr)), archive_(std::exchange(other.archive_, nullptr)) {}
  MemoryZip& operator=(MemoryZip&&) = delete;
  ~MemoryZip() {
    // Discarding drops an unwritten archive along with its reference to the source; after a
    // successful write the pointer is null and this is skipped.
    if (archive_) zip_discard(archive_);
    if (source_) zip_source_free(source_);
  }

  // The entry is dated `modified` (the file's own time).
  std::expected<void, std::string> add(const std::string& name, FileBytes bytes, std::time_t modified) {
    // The last argument makes libzip free the data along with the entry source. Until this call
    // succeeds the buffer still belongs to `bytes`, so it is released only afterwards.
    zip_source_t* entry = zip_source_buffer(archive_, bytes.data.get(), bytes.size, 1);
    if (!entry) return Fail(zip_strerror(archive_));
    (void)bytes.data.release();
    zip_int64_t index = zip_file_add(archive_, name.c_str(), entry, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // The archive takes over the entry only on success; on failure it is freed here, and the
      // data with it.
      zip_source_free(entry);
      return Fail(zip_strerror(archive_));
    }
    auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive_, i, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_mtime(archive_, i, modified, 0) != 0) {
      return Fail(zip_strerror(archive_));
    }
    return {};
  }

  // Compresses every entry and writes the archive to `fd`.
  std::expected<void, std::string> write_to(int fd) {
    // A successful close frees the archive handle, so the pointer is cleared at once. After a
    // failure the handle is still valid and the destructor discards it.
    if (zip_close(archive_) != 0) return Fail(zip_strerror(archive_));
    archive_ = nullptr;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(source_, &st) != 0 || zip_source_open(source_) != 0) return Fail(source_error());
    std::string bytes(static_cast<std::size_t>(st.size), '\0');
    zip_int64_t n = zip_source_read(source_, bytes.data(), bytes.size());
    zip_source_close(source_);
    // A short read counts as a failure, so a truncated archive is not written out.
    if (n < 0 || static_cast<std::size_t>(n) != bytes.size()) return Fail(source_error());
    return write_all(fd, bytes);
  }

 private:
  MemoryZip(zip_source_t* source, zip_t* archive) : source_(source), archive_(archive) {}

  static std::string take(zip_error_t& error) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
  }
  std::string source_error() { return zip_error_strerror(zip_source_error(source_)); }

  zip_source_t* source_;
  zip_t* archive_;
};

// Adds the directory's regular files, in the directory's order; the count.
std::expected<std::size_t, std::string> add_files(MemoryZip& zip, const fs::path& source,
                                                  std::optional<FileId> skip) {
  std::error_code ec;
  fs::directory_iterator it(source, ec);
  if (ec) return Fail(os_error_text(ec));
  std::size_t count = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return Fail(os_error_text(ec));
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0) return Fail(last_os_error_text());
    // Since lstat does not follow links, a link is not a regular file here and is passed over. An
    // empty `skip` equals no file.
    if (!S_ISREG(st.st_mode) || FileId{st.st_dev, st.st_ino} == skip) continue;
    auto bytes = read_whole(it->path());
    if (!bytes) return Fail(bytes.error());
    auto added = zip.add(http::lossy_utf8(it->path().filename().native()), std::move(*bytes), st.st_mtime);
    if (!added) return Fail(added.error());
    ++count;
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops and the error
  // is seen only here; without this check a partial listing would pass as complete.
  if (ec) return Fail(os_error_text(ec));
  return count;
}

std::expected<std::size_t, std::string> export_into(int fd, const fs::path& source) {
  struct stat own;
  std::optional<FileId> self;
  if (::fstat(fd, &own) == 0) self = FileId{own.st_dev, own.st_ino};
  auto zip = MemoryZip::create();
  if (!zip) return Fail(zip.error());
  auto count = add_files(*zip, source, self);
  // Zero files returns before anything is written, leaving the caller to remove the empty
  // destination.
  if (!count || *count == 0) return count;
  auto written = zip->write_to(fd);
  if (!written) return Fail(written.error());
  return count;
}

}  // namespace

std::expected<std::size_t, std::string> zip_dir(const fs::path& source, const fs::path& destination) {
  core::UniqueFd fd(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return Fail("Could not export logs: " + last_os_error_text());
  auto count = export_into(fd.get(), source);
  // Some write errors surface only at close, so its result decides whether the export succeeded.
  if (count && *count > 0 && !fd.close()) count = Fail(last_os_error_text());
  if (!count) return Fail("Could not export logs: " + count.error());
  if (*count == 0) {
    fd.close();
    std::error_code ignored;
    fs::remove(destination, ignored);
    return Fail(std::string("No log files to export."));
  }
  return count;
}

}  // namespace vandorelle::app_logic::effect
