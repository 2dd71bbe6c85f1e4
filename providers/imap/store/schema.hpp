#pragma once
// The cache's schema and the step that brings a freshly opened file to it.

#include <string_view>

#include "providers/imap/store/sqlite.hpp"

namespace vandorelle::providers::imap::store {

// Drops every table of the store and creates it empty.
extern const std::string_view kSchemaScript;

// Runs the schema script and sets the current version, unless the version
// read again inside one immediate transaction is already current; so two
// connections opening a new file at once cannot interleave their scripts.
// Then sets how the full-text index merges its segments, where a file made
// before does not say it yet. The caller holds the file's write mutex.
sqlite::DbStatus migrate(sqlite::Connection& db);

// True when the file is at the current version and has its merge setting:
// opening it then writes nothing.
sqlite::DbResult<bool> is_current(sqlite::Connection& db);

// Reads "PRAGMA user_version".
sqlite::DbResult<std::int64_t> user_version(sqlite::Connection& db);

}  // namespace vandorelle::providers::imap::store
