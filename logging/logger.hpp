#pragma once
// The process-wide logger behind emit(): filter, console colours and the
// optional file queue. Installed once by init and never removed; everything
// in it is immutable after installation, so readers need no lock (the crash
// path relies on that).

#include <chrono>
#include <memory>

#include "logging/filter.hpp"
#include "logging/nonblocking_writer.hpp"

namespace vandorelle::logging {

struct Logger {
  Filter filter;
  bool colour = false;
  std::shared_ptr<NonBlockingWriter> file;  // null when logging to the console only
};

// False when a logger is installed already.
bool install_logger(std::unique_ptr<Logger> logger) noexcept;
const Logger* installed_logger() noexcept;

// Writes one formatted line to standard output.
void write_console(std::string_view line) noexcept;

}  // namespace vandorelle::logging
