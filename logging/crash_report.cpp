#include "logging/crash_report.hpp"

#include <atomic>
#include <climits>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include "logging/fd_io.hpp"
#include "logging/line_format.hpp"
#include "logging/logger.hpp"
#include "logging/utc_time.hpp"

namespace vandorelle::logging {
namespace {

constexpr int kMaxFrames = 64;
constexpr std::size_t kReportSize = 32 * 1024;

char g_log_dir[PATH_MAX];  // empty: no crash files
// backtrace_symbols_fd writes into this pipe and the report reads it back, so
// that the symbol text lands in a stack buffer without malloc.
int g_backtrace_pipe[2] = {-1, -1};
std::atomic<int> g_day_fd{-1};

void append_backtrace(FixedOut& out) noexcept {
  if (g_backtrace_pipe[0] < 0) {
    out.append("<backtrace unavailable>\n");
    return;
  }
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  ::backtrace_symbols_fd(frames, count, g_backtrace_pipe[1]);
  char chunk[512];
  ssize_t n = 0;
  while ((n = ::read(g_backtrace_pipe[0], chunk, sizeof chunk)) > 0) {
    out.append(std::string_view(chunk, static_cast<std::size_t>(n)));
  }
}

void log_report(std::string_view report) noexcept {
  const Logger* logger = installed_logger();
  if (logger == nullptr || !logger->filter.allows(Level::Error, kPanicTarget)) return;
  // The lines leading up to the crash go first: the report is written around
  // the queue, and nothing drains it once the process ends.
  if (logger->file) logger->file->drain_for(std::chrono::seconds(1));
  const LineParts parts{unix_micros_now(), Level::Error, kPanicTarget, report, {}};
  {
    FdOut console(STDOUT_FILENO);
    write_line(console, parts, logger->colour);
  }
  if (const int fd = g_day_fd.load(); fd >= 0) {
    FdOut file(fd);
    write_line(file, parts, false);
  }
}

void write_crash_file(std::string_view report) noexcept {
  const std::size_t dir_len = std::strlen(g_log_dir);
  if (dir_len == 0) return;
  char path[PATH_MAX + 32];
  std::memcpy(path, g_log_dir, dir_len + 1);
  if (!make_dirs(path)) return;
  path[dir_len] = '/';
  const std::string_view name = crash_file_name(unix_micros_now(), path + dir_len + 1, 31);
  path[dir_len + 1 + name.size()] = '\0';
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  write_all(fd, report);
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void prepare_crash_reports(const std::expected<std::filesystem::path, std::string>& log_dir) {
  g_log_dir[0] = '\0';
  if (log_dir) {
    const std::string& dir = log_dir->native();
    if (!dir.empty() && dir.size() < sizeof g_log_dir) std::memcpy(g_log_dir, dir.c_str(), dir.size() + 1);
  }
  if (g_backtrace_pipe[0] < 0 && ::pipe2(g_backtrace_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    g_backtrace_pipe[0] = g_backtrace_pipe[1] = -1;
  }
  // The first call loads the unwinder library, which allocates.
  void* frame = nullptr;
  ::backtrace(&frame, 1);
}

void set_crash_day_fd(int fd) noexcept { g_day_fd.store(fd); }

std::string_view crash_file_name(std::int64_t unix_micros, char* out, std::size_t size) noexcept {
  const UtcTime t = utc_from_micros(unix_micros);
  FixedOut name(out, size);
  name.append("crash-");
  write_padded(name, {{t.year, 4, ""}, {t.month, 2, ""}, {t.day, 2, "-"}, {t.hour, 2, ""}, {t.minute, 2, ""},
                      {t.second, 2, ".txt"}});
  return name.view();
}

void report_crash(std::string_view message, std::string_view location) noexcept {
  char buffer[kReportSize];
  FixedOut report(buffer, sizeof buffer);
  report.append("panic: ");
  report.append(message);
  report.append("\nlocation: ");
  report.append(location);
  report.append("\nbacktrace:\n");
  append_backtrace(report);
  log_report(report.view());
  write_crash_file(report.view());
}

}  // namespace vandorelle::logging
