/*
 * Builds the process-wide logger and ties its file writer to a Guard. init prepares the filter and
 * colours, opens the day files, starts the writer thread and installs the logger before giving the
 * crash path the descriptor. If the files cannot be opened, logging goes on with the console alone
 * and no guard is returned.
 */
#include "logging/init.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "logging/crash_report.hpp"
#include "logging/day_file.hpp"
#include "logging/log.hpp"
#include "logging/logger.hpp"
#include "logging/utc_time.hpp"

namespace vandorelle::logging {
namespace {

bool colours_wanted() {
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour == nullptr || *no_colour == '\0';
}

std::expected<DayFileWriter, std::string> open_day_files(
    const std::expected<std::filesystem::path, std::string>& log_dir) {
  if (!log_dir) return std::unexpected(log_dir.error());
  std::error_code ec;
  std::filesystem::create_directories(*log_dir, ec);
  if (ec) return std::unexpected(ec.message());
  return DayFileWriter::create(*log_dir, unix_micros_now);
}

void install_or_stop(std::unique_ptr<Logger> logger) {
  if (install_logger(std::move(logger))) return;
  std::fputs("failed to set global default subscriber\n", stderr);
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

Guard::Guard(std::shared_ptr<NonBlockingWriter> writer) : writer_(std::move(writer)) {}

Guard::~Guard() {
  // A moved-from guard holds null and has nothing to shut down.
  if (!writer_) return;
  // Withdrawn before shutdown closes the file, because the number could later belong to another
  // file.
  set_crash_day_fd(-1);
  writer_->shutdown();
}

std::optional<Guard> init(std::expected<std::filesystem::path, std::string> log_dir) {
  auto logger = std::make_unique<Logger>();
  logger->filter = Filter::from_variable(std::getenv(kFilterVariable));
  logger->colour = colours_wanted();

  auto day_file = open_day_files(log_dir);
  if (!day_file) {
    // Installed before the warning, which goes through this logger and its filter.
    install_or_stop(std::move(logger));
    warn("vandorelle::logging", fmt::format("file logging disabled, could not open log dir: {}", day_file.error()));
    return std::nullopt;
  }
  // Read while day_file still owns the file; the sink takes it over next.
  const int fd = day_file->fd();
  logger->file = std::make_shared<NonBlockingWriter>(
      [file = std::move(*day_file)](std::string_view line) mutable { file.write(line); });
  auto writer = logger->file;
  install_or_stop(std::move(logger));
  set_crash_day_fd(fd);
  return Guard(std::move(writer));
}

}  // namespace vandorelle::logging
