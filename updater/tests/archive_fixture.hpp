/*
 * Drives libarchive's writer with a callback that appends to a string, so tests get archive bytes
 * without touching the disk. tar() turns a list of TarEntry into a GNU tar, through the XZ filter
 * if asked, and xz() sends bytes through the same filter with no archive format around them. That
 * lets oversized_member_tar_xz compress a tar header put together by hand, whose size field does
 * not match its data.
 */
#pragma once
// Builds tar archives, XZ-compressed or plain, in memory for the updater tests.

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <memory>
#include <string_view>
#include <stdexcept>
#include <string>
#include <vector>

namespace vandorelle::updater::testing {

struct TarEntry {
  enum class Type { File, Directory, Symlink, Hardlink, CharDevice };
  std::string path;
  std::string contents;
  Type type = Type::File;
  std::string link{};  // target of a symlink or hard link
};

// libarchive's write callback; `out` is the string handed to archive_write_open. Returning `n`
// tells the library that the whole block was taken.
inline la_ssize_t append_to_string(archive*, void* out, const void* data, size_t n) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), n);
  return static_cast<la_ssize_t>(n);
}

inline TarEntry file(std::string path, std::string contents) { return {std::move(path), std::move(contents)}; }
inline TarEntry directory(std::string path) { return {std::move(path), {}, TarEntry::Type::Directory}; }

inline std::string tar(const std::vector<TarEntry>& entries, bool compressed) {
  std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), &archive_write_free);
  archive_write_set_format_gnutar(a.get());
  if (compressed) archive_write_add_filter_xz(a.get());
  std::string out;
  if (archive_write_open(a.get(), &out, nullptr, append_to_string, nullptr) != ARCHIVE_OK) throw std::runtime_error("open");
  for (const auto& e : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.path.c_str());
    archive_entry_set_perm(entry.get(), 0755);
    switch (e.type) {
      case TarEntry::Type::File:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // The size goes into the tar header, so it must be set before the header is written.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.contents.size()));
        break;
      case TarEntry::Type::Directory: archive_entry_set_filetype(entry.get(), AE_IFDIR); break;
      case TarEntry::Type::Symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), e.link.c_str());
        break;
      case TarEntry::Type::Hardlink:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), e.link.c_str());
        break;
      case TarEntry::Type::CharDevice:
        archive_entry_set_filetype(entry.get(), AE_IFCHR);
        archive_entry_set_rdev(entry.get(), makedev(1, 3));
        break;
    }
    if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a.get()));
    if (!e.contents.empty()) archive_write_data(a.get(), e.contents.data(), e.contents.size());
  }
  // Closing writes the end of the archive and of the XZ stream into `out`, so it must come before
  // the return.
  archive_write_close(a.get());
  return out;
}

inline std::string tar_xz(const std::vector<TarEntry>& entries) { return tar(entries, true); }

// `bytes` compressed as one XZ stream.
inline std::string xz(const std::string& bytes) {
  std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), &archive_write_free);
  // The raw format adds no header or padding and takes a single regular file, hence the one
  // nameless entry below.
  archive_write_set_format_raw(a.get());
  archive_write_add_filter_xz(a.get());
  std::string out;
  archive_write_open(a.get(), &out, nullptr, append_to_string, nullptr);
  std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_write_header(a.get(), entry.get());
  archive_write_data(a.get(), bytes.data(), bytes.size());
  archive_write_close(a.get());
  return out;
}

// A tar whose only member, "vandorelle", claims 2 GiB but whose data is absent:
// a reader must refuse it from the header alone.
inline std::string oversized_member_tar_xz() {
  // One 512-byte tar header block; the zero fill ends the text fields that put() writes without a
  // terminator.
  std::string header(512, '\0');
  auto put = [&](size_t at, std::string_view field) { header.replace(at, field.size(), field); };
  put(0, "vandorelle");
  put(100, "0000755");
  put(108, "0000000");
  put(116, "0000000");
  put(124, "20000000000");  // size, octal: 2 GiB
  put(136, "00000000000");
  // The header checksum is summed with its own eight bytes read as spaces.
  put(148, "        ");
  put(156, "0");
  put(257, "ustar");
  put(263, "00");
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "%06o", sum);
  // Six octal digits and a NUL replace seven of the spaces; the eighth stays. The sum is at most
  // 512 * 255 = 130560, octal 377000, so six digits are enough.
  header.replace(148, 7, std::string(checksum, 6) + '\0');
  // Two zero blocks mark the end of the tar right where the member's data would start.
  return xz(header + std::string(1024, '\0'));
}

}  // namespace vandorelle::updater::testing
