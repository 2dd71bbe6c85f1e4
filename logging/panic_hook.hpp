#pragma once
// Crash reports for the two ways a C++ program dies unplanned: an exception
// nobody catches (std::terminate) and a fatal signal (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT). Each is reported once (see crash_report.hpp) and then
// handed on to the terminate handler or signal action installed before.

#include <expected>
#include <filesystem>
#include <source_location>
#include <stdexcept>
#include <string>

namespace vandorelle::logging {

// log_dir is where crash files go; an error means none are written. Install
// once, after init, on the main thread (its alternate signal stack lets a
// stack overflow there still be reported). Later calls do nothing.
void install_panic_hook(std::expected<std::filesystem::path, std::string> log_dir);

// An exception for states that must not happen; unlike other exceptions it
// carries where it was thrown, which the crash report shows.
class Panic : public std::logic_error {
 public:
  explicit Panic(const std::string& message, std::source_location where = std::source_location::current())
      : std::logic_error(message), where_(where) {}
  const std::source_location& where() const noexcept { return where_; }

 private:
  std::source_location where_;
};

}  // namespace vandorelle::logging
