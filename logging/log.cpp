/*
 * Takes an event from emit to the console and, when the logger has one, the file queue. g_logger
 * is set once by install_logger and read without a lock. While it is null, events go to g_early if
 * hold_early_events has opened it, and installing the logger replays them through its filter.
 * Console output is serialized by g_console_mutex and access to g_early by g_early_mutex.
 */
#include "logging/log.hpp"

#include <atomic>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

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

void write_event(const Logger& logger, const LineParts& parts) {
  std::string console = format_line(parts, logger.colour);
  write_console(console);
  // The file copy carries no colour codes, so a coloured line is formatted again; a plain one is
  // reused, and moved only after the console has had it.
  if (logger.file) logger.file->try_push(logger.colour ? format_line(parts, false) : std::move(console));
}

// An event from before the logger existed, with owned copies of its texts.
struct EarlyEvent {
  std::int64_t unix_micros;
  Level level;
  std::string target;
  std::string message;
  std::vector<std::pair<std::string, FieldValue>> fields;
};

std::mutex g_early_mutex;
std::optional<std::vector<EarlyEvent>> g_early;  // present while held

void keep_early(Level level, std::string_view target, std::string_view message,
                std::initializer_list<Field> fields) {
  std::lock_guard lock(g_early_mutex);
  // Once the limit is reached the newest events are dropped, so the earliest stay.
  if (!g_early || g_early->size() >= kEarlyEventLimit) return;
  EarlyEvent event{unix_micros_now(), level, std::string(target), std::string(message), {}};
  for (const Field& field : fields) event.fields.emplace_back(std::string(field.name), field.value);
  g_early->push_back(std::move(event));
}

void replay_early(const Logger& logger) {
  std::vector<EarlyEvent> events;
  {
    std::lock_guard lock(g_early_mutex);
    if (!g_early) return;
    // Taken out under the lock and written after its release, so no console output happens while
    // it is held; the reset ends the holding.
    events = std::move(*g_early);
    g_early.reset();
  }
  for (const EarlyEvent& event : events) {
    if (!logger.filter.allows(event.level, event.target)) continue;
    std::vector<Field> fields;
    for (const auto& [name, value] : event.fields) {
      // The false is a placeholder, since Field has no constructor taking a FieldValue; the real
      // value replaces it on the next line.
      Field field(name, false);
      field.value = value;
      fields.push_back(std::move(field));
    }
    write_event(logger, {event.unix_micros, event.level, event.target, event.message, fields});
  }
}

}  // namespace

void hold_early_events() {
  std::lock_guard lock(g_early_mutex);
  if (!g_early && installed_logger() == nullptr) g_early.emplace();
}

bool install_logger(std::unique_ptr<Logger> logger) noexcept {
  const Logger* expected = nullptr;
  // Only the first caller swaps the null out; for a later one the unique_ptr still owns its logger
  // and frees it.
  if (!g_logger.compare_exchange_strong(expected, logger.get())) return false;
  const Logger& installed = *logger.release();  // lives for the rest of the process
  try {
    replay_early(installed);
  } catch (...) {
    // Out of memory while replaying: the early events are lost.
  }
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
  try {
    if (logger == nullptr) {
      keep_early(level, target, message, fields);
      return;
    }
    if (!logger->filter.allows(level, target)) return;
    write_event(*logger, {unix_micros_now(), level, target, message, {fields.begin(), fields.size()}});
  } catch (...) {
    // Out of memory while formatting: the event is lost, the caller carries on.
  }
}

}  // namespace vandorelle::logging
