#pragma once
// Temporary files of opened attachments and HTML views. They live in one
// private folder of the user's (0700, under XDG_RUNTIME_DIR when set, else
// the temporary directory), made again whenever it is missing, so the same
// message always maps to the same path. Files are created exclusively
// without following links, are readable by the owner only and never
// executable. Nothing removes them: an attachment edited and saved in place
// by the desktop's application must outlive the mail client, and opening it
// again never writes over such an edited copy.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <span>
#include <string_view>
#include <system_error>

namespace vandorelle::app_logic::attachments {

using TempResult = std::expected<std::filesystem::path, std::error_code>;

class TempFiles {
 public:
  // The private folder is "vandorelle-<uid>" inside `parent`.
  explicit TempFiles(std::filesystem::path parent);
  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

  // "vandorelle-att-<key>/<cleaned name>" in the private folder; the copy
  // there when it holds these bytes, else the first numbered name ("name
  // (2).ext", …) that is free or holds them.
  TempResult write_attachment(std::string_view message_id, std::string_view file_name,
                              std::span<const std::uint8_t> bytes);
  // "vandorelle-<key>.html" in the private folder.
  TempResult write_html(std::string_view message_id, std::string_view document);

 private:
  std::filesystem::path folder_;
  std::mutex mutex_;
};

// XDG_RUNTIME_DIR when it names an absolute folder, else TMPDIR likewise, else "/tmp".
std::filesystem::path temp_parent();

// The process's files, in a folder under temp_parent().
TempResult write_attachment_temp(std::string_view message_id, std::string_view file_name,
                                 std::span<const std::uint8_t> bytes);
TempResult write_html_temp(std::string_view message_id, std::string_view document);

}  // namespace vandorelle::app_logic::attachments
