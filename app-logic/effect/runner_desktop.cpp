// Effects that go through the desktop: the file dialogs, saving and opening
// attachments, the HTML view in the browser, and the log export.

#include <fmt/format.h>

#include "app-logic/attachments/file_name.hpp"
#include "app-logic/attachments/resolve.hpp"
#include "app-logic/sanitizer/sanitize.hpp"
#include "app-logic/attachments/temp_files.hpp"
#include "app-logic/effect/file_write.hpp"
#include "app-logic/effect/run_blocking.hpp"
#include "app-logic/effect/run_parts.hpp"
#include "app-logic/effect/zip_dir.hpp"
#include "config/directories.hpp"
#include "core/datetime.hpp"
#include "http/text.hpp"

namespace vandorelle::app_logic::effect {
namespace {

namespace msg = state::msg;
using Fail = std::unexpected<std::string>;
using Bytes = std::vector<std::uint8_t>;

// Does not use `with_provider`, because a failed download gets its text from `attachment_error`
// instead of the error's own `to_string`.
std::expected<Bytes, std::string> attachment_bytes(const effects::AttachmentTarget& e, const Services& s) {
  auto provider = state::accounts::provider_for(e.account, s.secrets, core::sync_progress::make());
  if (!provider) return Fail(std::move(provider.error()));
  auto bytes = (*provider)->attachment_bytes(e.message, e.index);
  if (!bytes) return Fail(attachments::attachment_error(bytes.error()));
  return std::move(*bytes);
}

// The span borrows from `bytes`, which must outlive it.
std::span<const char> as_chars(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Writes to a temporary file, then hands it to the desktop; the texts name
// the step that failed.
using TempWriter = std::function<attachments::TempResult()>;
using Opener = std::function<std::expected<void, std::string>(const std::string&)>;
// Returns none on success and the failure text otherwise, the form the AttachmentOpened and
// HtmlViewOpened answers hold.
std::optional<std::string> write_and_open(std::string_view label, std::string_view write_failure,
                                          std::string_view open_failure, const TempWriter& write,
                                          const Opener& open) {
  // Both steps run inside the job, so an exception from either becomes a failure text that carries
  // `label`.
  auto done = run_blocking(label, [&]() -> std::expected<void, std::string> {
    auto path = write();
    if (!path) return Fail(fmt::format("{}{}", write_failure, os_error_text(path.error())));
    auto opened = open(http::lossy_utf8(path->native()));
    // The opener's own text follows the prefix, as in "Could not open browser: " plus the reason.
    if (!opened) return Fail(fmt::format("{}{}", open_failure, opened.error()));
    return {};
  });
  if (done) return std::nullopt;
  return std::move(done.error());
}

// Year, month and day are padded with zeros so that names sort by date: 7 March 2025 gives
// vandorelle-logs-2025-03-07.zip.
std::string log_archive_name(const core::DateTime& now) {
  core::CivilTime c = core::civil_from_unix(now.unix_seconds);
  return fmt::format("vandorelle-logs-{:04}-{:02}-{:02}.zip", c.year, c.month, c.day);
}

}  // namespace

// Has no failure branch of its own; an exception from the dialog ends in `failure`, which answers
// with nothing picked.
Message run(const Effect::PickAttachments&, Services& s) { return msg::AttachmentsPicked{s.desktop->pick_files()}; }

Message run(const Effect::SaveAttachment& e, Services& s) {
  // The bytes are fetched before the dialog opens, so a failed download is reported without first
  // asking for a path.
  auto bytes = attachment_bytes(e, s);
  if (!bytes) return failure(e, std::move(bytes.error()));
  // The attachment's name comes from the message, so it is cleaned before it is suggested as a
  // file name.
  auto path = s.desktop->choose_save_path({}, attachments::clean_file_name(e.filename));
  // No path chosen is a success without a text, so `answer_failure` finds nothing to log.
  if (!path) return msg::AttachmentSaved{std::optional<std::string>()};
  auto written = write_file(*path, as_chars(*bytes));
  if (!written) return failure(e, "Could not save attachment: " + written.error());
  return msg::AttachmentSaved{fmt::format("Saved {}.", e.filename)};
}

// The lambdas capture by reference, which holds because `write_and_open` has run both of them
// before it returns.
Message run(const Effect::OpenAttachment& e, Services& s) {
  auto bytes = attachment_bytes(e, s);
  if (!bytes) return failure(e, std::move(bytes.error()));
  return msg::AttachmentOpened{write_and_open(
      "attachment open", "Could not save attachment: ", "Could not open attachment: ",
      [&] { return attachments::write_attachment_temp(e.message.id, e.filename, *bytes); },
      [&](const std::string& path) { return s.desktop->open_file(path); })};
}

// The HTML is sanitized within the writer, before the file is written, so an exception from the
// sanitizer is also answered with the "html view" label.
Message run(const Effect::OpenHtmlView& e, Services& s) {
  return msg::HtmlViewOpened{write_and_open(
      "html view", "Could not prepare HTML view: ", "Could not open browser: ",
      [&] { return attachments::write_html_temp(e.message_id, sanitizer::sanitize_email_html(e.html)); },
      [&](const std::string& path) { return s.desktop->open_in_browser(path); })};
}

Message run(const Effect::ExportLogs& e, Services& s) {
  // Looked up before the dialog, so that the user is not asked for a target when there is no
  // directory to export.
  auto dir = config::logs::log_dir();
  if (!dir) return failure(e, "Could not locate the logs directory: " + dir.error().to_string());
  auto path = s.desktop->choose_save_path("Export logs", log_archive_name(core::DateTime::now_utc()));
  // As for attachments, no path chosen counts as a success without a text.
  if (!path) return msg::LogsExported{std::optional<std::string>()};
  auto count = zip_dir(*dir, *path);
  // The error of `zip_dir` is passed on as it is, with no prefix naming the step.
  if (!count) return failure(e, std::move(count.error()));
  return msg::LogsExported{fmt::format("Exported {} log file(s).", *count)};
}

}  // namespace vandorelle::app_logic::effect
