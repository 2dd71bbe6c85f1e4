/*
 * Installs a GLib log writer that takes the domain and the message out of each structured record
 * and emits them through our logger at a matching level.
 */
#include "app/glib_log.hpp"

#include <string_view>

#include <glib.h>

#include "logging/log.hpp"

namespace vandorelle {
namespace {

logging::Level level_of(GLogLevelFlags flags) {
  // The flags are a bit mask that may carry more than the level, so bits are tested, not compared,
  // gravest first.
  if ((flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0) return logging::Level::Error;
  if ((flags & G_LOG_LEVEL_WARNING) != 0) return logging::Level::Warn;
  if ((flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) != 0) return logging::Level::Info;
  return logging::Level::Debug;
}

// A field's text; GLib gives length -1 for NUL-terminated values.
std::string_view text_of(const GLogField& field) {
  const auto* value = static_cast<const char*>(field.value);
  if (value == nullptr) return {};
  return field.length < 0 ? std::string_view(value) : std::string_view(value, static_cast<std::size_t>(field.length));
}

GLogWriterOutput write(GLogLevelFlags flags, const GLogField* fields, gsize count, gpointer) {
  std::string_view domain = "glib";
  std::string_view message;
  for (gsize i = 0; i < count; ++i) {
    const std::string_view key = fields[i].key;
    // A record with no domain, or an empty one, keeps the target "glib".
    if (key == "GLIB_DOMAIN" && !text_of(fields[i]).empty()) domain = text_of(fields[i]);
    if (key == "MESSAGE") message = text_of(fields[i]);
  }
  logging::emit(level_of(flags), domain, message);
  // Tells GLib that the record has been dealt with.
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

// GLib accepts a writer function only once per process, so this must not be called twice.
void route_glib_logs() { g_log_set_writer_func(write, nullptr, nullptr); }

}  // namespace vandorelle
