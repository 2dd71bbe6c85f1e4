/*
 * Puts a ConfigError into words in two styles, a readable sentence and a debug form with the case
 * name. Both go through std::visit with one lambda per case, so a case added to the variant needs
 * a lambda in each.
 */
#include "config/config_error.hpp"

#include <fmt/format.h>

#include <cerrno>

namespace vandorelle::config {

namespace {

// Joins the call operators of several lambdas into one overload set, from which std::visit picks
// by the type held.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang 16).
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string IoError::to_string() const { return fmt::format("{} (os error {})", code.message(), code.value()); }

// Call it straight after the failed call: any library or system call in between may change errno.
ConfigError ConfigError::last_os_error() { return IoError{std::error_code(errno, std::system_category())}; }

std::string ConfigError::to_string() const {
  return std::visit(
      Overloaded{
          [](const NoConfigDir&) { return std::string("could not determine a config directory for this platform"); },
          [](const IoError& e) { return "config i/o error: " + e.to_string(); },
          [](const core::json_reader::JsonError& e) { return "config (de)serialization error: " + e.to_string(); },
          [](const KeyringError& e) { return "credential store error: " + e.to_string(); },
      },
      case_);
}

std::string ConfigError::debug_string() const {
  return std::visit(Overloaded{
                        [](const NoConfigDir&) { return std::string("NoConfigDir"); },
                        [](const IoError& e) { return fmt::format("Io({:?})", e.to_string()); },
                        [](const core::json_reader::JsonError& e) {
                          // {:?} quotes and escapes the message, so a line break in it shows as
                          // \n.
                          return fmt::format("Json(Error({:?}, line: {}, column: {}))", e.message, e.line, e.column);
                        },
                        [](const KeyringError& e) { return fmt::format("Keyring({:?})", e.message); },
                    },
                    case_);
}

}  // namespace vandorelle::config
