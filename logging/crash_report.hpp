#pragma once
// Writing a crash report: the text "panic: {}\nlocation: {}\nbacktrace:\n{}"
// as an ERROR line with target vandorelle::panic on the console and in the
// day file, and as "crash-YYYYMMDD-HHMMSS.txt" (UTC) in the log directory.
// report_crash is async-signal-safe: everything it needs that would allocate
// is prepared beforehand, and it formats into fixed buffers.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vandorelle::logging {

inline constexpr std::string_view kPanicTarget = "vandorelle::panic";

// Remembers the log directory (an error means no crash files) and loads what
// backtrace() needs, so that neither happens inside a signal handler.
void prepare_crash_reports(const std::expected<std::filesystem::path, std::string>& log_dir);

// The day file the crash line is appended to; -1 for none.
void set_crash_day_fd(int fd) noexcept;

void report_crash(std::string_view message, std::string_view location) noexcept;

// "crash-20261214-101112.txt"; out must hold at least 26 characters.
std::string_view crash_file_name(std::int64_t unix_micros, char* out, std::size_t size) noexcept;

}  // namespace vandorelle::logging
