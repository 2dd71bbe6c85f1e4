#include "logging/day_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/std.h>

#include "logging/fd_io.hpp"
#include "logging/prune.hpp"
#include "logging/utc_time.hpp"

namespace vandorelle::logging {
namespace {

constexpr std::string_view kPrefix = "vandorelle";
constexpr std::string_view kSuffix = "log";
constexpr std::int64_t kMicrosPerDay = 86'400'000'000;

std::int64_t day_of(std::int64_t unix_micros) {
  return unix_micros >= 0 ? unix_micros / kMicrosPerDay : (unix_micros + 1) / kMicrosPerDay - 1;
}

}  // namespace

std::string day_file_name(std::int64_t unix_micros) {
  const UtcTime t = utc_from_micros(unix_micros);
  return fmt::format("{}.{:04}-{:02}-{:02}.{}", kPrefix, t.year, t.month, t.day, kSuffix);
}

std::expected<DayFileWriter, std::string> DayFileWriter::create(std::filesystem::path dir, Clock clock) {
  DayFileWriter writer(std::move(dir), std::move(clock));
  const std::int64_t now = writer.clock_();
  prune_day_files(writer.dir_, kPrefix, kSuffix, kMaxDayFiles);
  auto fd = writer.open_for(now);
  if (!fd) return std::unexpected(fd.error());
  writer.fd_ = *fd;
  writer.day_ = day_of(now);
  return writer;
}

DayFileWriter::DayFileWriter(DayFileWriter&& other) noexcept
    : dir_(std::move(other.dir_)), clock_(std::move(other.clock_)), fd_(other.fd_), day_(other.day_) {
  other.fd_ = -1;
}

DayFileWriter::~DayFileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<int, std::string> DayFileWriter::open_for(std::int64_t unix_micros) {
  const std::filesystem::path path = dir_ / day_file_name(unix_micros);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(fmt::format("{}: {}", path, std::strerror(errno)));
  return fd;
}

void DayFileWriter::begin_day(std::int64_t unix_micros) {
  // Moved on even when the open fails, so that a failure is not retried for
  // every line of the day; lines then keep going to the previous day's file.
  day_ = day_of(unix_micros);
  prune_day_files(dir_, kPrefix, kSuffix, kMaxDayFiles);
  auto fd = open_for(unix_micros);
  if (!fd) {
    fmt::print(stderr, "could not open the new log file {}\n", fd.error());
    return;
  }
  ::dup2(*fd, fd_);
  ::close(*fd);
}

void DayFileWriter::write(std::string_view line) {
  const std::int64_t now = clock_();
  if (day_of(now) != day_) begin_day(now);
  write_all(fd_, line);
}

}  // namespace vandorelle::logging
