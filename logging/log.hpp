#pragma once
// The process-wide structured logger: leveled events with a target (as a rule
// the emitting module's path, e.g. "vandorelle_providers::imap::store"), a
// message and named fields. Events emitted before the logger is installed are
// dropped. Emitting never blocks on file output. Start-up: logging/init.hpp
// and logging/panic_hook.hpp.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace vandorelle::logging {

enum class Level : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// A field value: text is written quoted and escaped, so that text from a
// server cannot forge a log line; numbers and booleans are written bare.
using FieldValue = std::variant<std::string, std::int64_t, std::uint64_t, double, bool>;

struct Field {
  std::string_view name;
  FieldValue value;

  Field(std::string_view n, std::string_view v) : name(n), value(std::string(v)) {}
  Field(std::string_view n, const char* v) : name(n), value(std::string(v)) {}
  Field(std::string_view n, const std::string& v) : name(n), value(v) {}
  Field(std::string_view n, bool v) : name(n), value(v) {}
  Field(std::string_view n, double v) : name(n), value(v) {}
  template <typename I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
  Field(std::string_view n, I v)
      : name(n),
        value(std::is_signed_v<I> ? FieldValue(static_cast<std::int64_t>(v))
                                  : FieldValue(static_cast<std::uint64_t>(v))) {}
};

// From now until the logger is installed, events are kept in memory (the
// first kEarlyEventLimit of them) instead of being dropped; installing the
// logger writes those its filter admits, with their own times. For start-up
// steps that must run before logging can start.
inline constexpr std::size_t kEarlyEventLimit = 1000;
void hold_early_events();

// True when an event of this level and target would be written.
bool enabled(Level level, std::string_view target);

void emit(Level level, std::string_view target, std::string_view message,
          std::initializer_list<Field> fields = {});

inline void error(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
  emit(Level::Error, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
  emit(Level::Warn, target, message, fields);
}
inline void info(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
  emit(Level::Info, target, message, fields);
}
inline void debug(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
  emit(Level::Debug, target, message, fields);
}
inline void trace(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
  emit(Level::Trace, target, message, fields);
}

}  // namespace vandorelle::logging
