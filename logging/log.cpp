#include "logging/log.hpp"

#include <atomic>
#include <mutex>
#include <unistd.h>

#include "logging/fd_io.hpp"
#include "logging/line_format.hpp"
#include "logging/logger.hpp"

namespace vandorelle::logging {
namespace {

std::atomic<const Logger*> g_logger{nullptr};
std::mutex g_console_mutex;

std::string format_line(const LineParts& parts, bool colour) {
  std::string line;
  StringOut out{line};
  write_line(out, parts, colour);
  return line;
}

}  // namespace

bool install_logger(std::unique_ptr<Logger> logger) noexcept {
  const Logger* expected = nullptr;
  if (!g_logger.compare_exchange_strong(expected, logger.get())) return false;
  logger.release();  // lives for the rest of the process
  return true;
}

const Logger* installed_logger() noexcept { return g_logger.load(std::memory_order_acquire); }

void write_console(std::string_view line) noexcept {
  std::lock_guard lock(g_console_mutex);
  write_all(STDOUT_FILENO, line);
}

bool enabled(Level level, std::string_view target) {
  const Logger* logger = installed_logger();
  return logger != nullptr && logger->filter.allows(level, target);
}

void emit(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
  const Logger* logger = installed_logger();
  if (logger == nullptr || !logger->filter.allows(level, target)) return;
  try {
    const LineParts parts{unix_micros_now(), level, target, message, {fields.begin(), fields.size()}};
    std::string console = format_line(parts, logger->colour);
    write_console(console);
    if (logger->file) logger->file->try_push(logger->colour ? format_line(parts, false) : std::move(console));
  } catch (...) {
    // Out of memory while formatting: the event is lost, the caller carries on.
  }
}

}  // namespace vandorelle::logging
