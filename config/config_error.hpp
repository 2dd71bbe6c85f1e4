#pragma once
// The configuration layer's error, shared by the files and the secret store.

#include <string>
#include <system_error>
#include <variant>

#include "core/json_reader.hpp"

namespace vandorelle::config {

// An operating-system failure while reading or writing a file.
struct IoError {
  std::error_code code;
  // The system's message, e.g. "Permission denied (os error 13)".
  std::string to_string() const;
};

// A failure of the Secret Service client; never carries the secret itself.
struct KeyringError {
  std::string message;
  std::string to_string() const { return message; }
};

class ConfigError {
 public:
  struct NoConfigDir {};
  using Case = std::variant<NoConfigDir, IoError, core::json_reader::JsonError, KeyringError>;

  // Each carried error converts into its case.
  ConfigError(NoConfigDir e) : case_(e) {}
  ConfigError(IoError e) : case_(std::move(e)) {}
  ConfigError(core::json_reader::JsonError e) : case_(std::move(e)) {}
  ConfigError(KeyringError e) : case_(std::move(e)) {}

  static ConfigError no_config_dir() { return NoConfigDir{}; }
  // The current errno as an I/O error.
  static ConfigError last_os_error();

  const Case& value() const { return case_; }
  bool is_no_config_dir() const { return std::holds_alternative<NoConfigDir>(case_); }
  bool is_io() const { return std::holds_alternative<IoError>(case_); }
  bool is_json() const { return std::holds_alternative<core::json_reader::JsonError>(case_); }
  bool is_keyring() const { return std::holds_alternative<KeyringError>(case_); }

  // "could not determine a config directory for this platform",
  // "config i/o error: {}", "config (de)serialization error: {}",
  // "credential store error: {}".
  std::string to_string() const;
  // The case name with the carried error in parentheses, e.g. `Io(...)`.
  std::string debug_string() const;

 private:
  Case case_;
};

}  // namespace vandorelle::config
