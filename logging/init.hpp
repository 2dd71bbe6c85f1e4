#pragma once
// Start-up of the process-wide logger. The log directory comes from the caller
// (the configuration library sits above this one); an error in its place is
// shown in the warning that file logging is off.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vandorelle::logging {

class NonBlockingWriter;

// Keeps the file writer thread running; releasing it writes what is queued
// and closes the day file. The program keeps it for its whole life.
class Guard {
 public:
  explicit Guard(std::shared_ptr<NonBlockingWriter> writer);
  Guard(Guard&&) noexcept = default;
  Guard& operator=(Guard&&) = delete;
  ~Guard();

 private:
  std::shared_ptr<NonBlockingWriter> writer_;
};

// Installs the logger: filter from VANDORELLE_LOG (else "vandorelle=info,warn"),
// console colours unless NO_COLOR is non-empty, and day files in log_dir.
// Returns the guard when file logging is on. A second call stops the program.
std::optional<Guard> init(std::expected<std::filesystem::path, std::string> log_dir);

}  // namespace vandorelle::logging
