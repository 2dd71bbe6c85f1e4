#pragma once
// Temporary files of opened attachments and HTML views. They live in one
// private folder per process (0700, under XDG_RUNTIME_DIR when set, else the
// temporary directory, made by mkdtemp), are created exclusively without
// following links, are readable by the owner only and never executable, and
// go away when the program ends.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

namespace vandorelle::app_logic::attachments {

using TempResult = std::expected<std::filesystem::path, std::error_code>;

class TempFiles {
 public:
  // The private folder is made inside `parent` on first use.
  explicit TempFiles(std::filesystem::path parent) : parent_(std::move(parent)) {}
  ~TempFiles() { remove_all(); }
  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;

  // "vandorelle-att-<key>/<cleaned name>" in the private folder.
  TempResult write_attachment(std::string_view message_id, std::string_view file_name,
                              std::span<const std::uint8_t> bytes);
  // "vandorelle-<key>.html" in the private folder.
  TempResult write_html(std::string_view message_id, std::string_view document);
  // Removes the private folder with everything in it; a later write makes a new one.
  void remove_all();

 private:
  TempResult folder();

  std::filesystem::path parent_;
  std::mutex mutex_;
  std::optional<std::filesystem::path> folder_;
};

// XDG_RUNTIME_DIR when it names an absolute folder, else TMPDIR likewise, else "/tmp".
std::filesystem::path temp_parent();

// The process's files, in a folder under temp_parent().
TempResult write_attachment_temp(std::string_view message_id, std::string_view file_name,
                                 std::span<const std::uint8_t> bytes);
TempResult write_html_temp(std::string_view message_id, std::string_view document);
// Called once when the program ends.
void remove_temp_files();

}  // namespace vandorelle::app_logic::attachments
