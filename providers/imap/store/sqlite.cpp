/*
 * Turns SQLite's C handles into move-only objects whose destructors release them, with failures
 * returned as DbError values. An open connection compiles SQL text into statements; a statement is
 * bound, stepped row by row and read by column, and needs a reset before it is bound again. The
 * column helpers run that whole path and gather the first value of each row. A transaction only
 * borrows its connection, which must stay at the same address until the transaction has ended.
 */
#include "providers/imap/store/sqlite.hpp"

#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace vandorelle::providers::imap::store::sqlite {

// ---- Statement ----

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
    db_ = other.db_;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// SQLite keeps one message per connection, that of its latest call, so this must run straight
// after the failing call and before any other on the same connection.
DbError Statement::error(int rc) const {
  return DbError{rc, db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)};
}

int Statement::parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }


DbStatus Statement::bind(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return {};
}

namespace {
int bind_text(sqlite3_stmt* stmt, int index, std::string_view text, sqlite3_destructor_type lifetime) {
  return sqlite3_bind_text64(stmt, index, text.data(), text.size(), lifetime, SQLITE_UTF8);
}
}  // namespace

DbStatus Statement::bind(int index, std::string_view text) {
  int rc = bind_text(stmt_, index, text, SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return {};
}

DbStatus Statement::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

DbStatus Statement::bind_pointer(int index, void* pointer, const char* type) {
  int rc = sqlite3_bind_pointer(stmt_, index, pointer, type, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return {};
}

DbStatus Statement::bind_null(int index) {
  int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return {};
}

DbStatus Statement::bind_blob(int index, std::span<const std::uint8_t> bytes) {
  // A zero-length blob must still be a blob, not NULL (the column is NOT NULL).
  int rc = bytes.empty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                         : sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return {};
}

DbStatus Statement::bind_value(int index, const Value& value) {
  return std::visit(
      [&](const auto& v) -> DbStatus {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::nullptr_t>) {
          return bind_null(index);
        } else {
          return bind(index, v);
        }
      },
      value);
}

DbStatus Statement::bind_borrowed(int index, const Value& value) {
  const auto* text = std::get_if<std::string_view>(&value);
  if (!text) return bind_value(index, value);
  int rc = bind_text(stmt_, index, *text, SQLITE_STATIC);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return {};
}

DbStatus Statement::bind_borrowed(int index, const std::string& text) {
  // A length of -1 makes SQLite measure the text up to its first NUL. A string such as "a\0b"
  // would then be bound as "a", so one with a NUL inside is bound with its explicit size, here 3,
  // as is one too long for an int.
  const bool terminated_once =
      text.size() < std::numeric_limits<int>::max() && std::memchr(text.data(), '\0', text.size()) == nullptr;
  int rc = terminated_once ? sqlite3_bind_text(stmt_, index, text.c_str(), -1, SQLITE_STATIC)
                           : bind_text(stmt_, index, text, SQLITE_STATIC);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return {};
}

namespace {
DbError parameter_count_error(int expected, std::size_t given) {
  return DbError{SQLITE_RANGE, "wrong number of parameters: the statement takes " + std::to_string(expected) +
                                   ", " + std::to_string(given) + " given"};
}
}  // namespace

DbStatus Statement::bind_all(std::initializer_list<Value> values) {
  // SQLite reports the highest parameter number, so a statement using ?1 twice takes one value.
  // Without this check a missing value would leave its parameter NULL and the query would still
  // run.
  if (static_cast<std::size_t>(parameter_count()) != values.size()) {
    return std::unexpected(parameter_count_error(parameter_count(), values.size()));
  }
  int index = 1;
  for (const auto& value : values) {
    if (auto ok = bind_value(index++, value); !ok) return ok;
  }
  return {};
}

DbStatus Statement::bind_all(std::span<const std::string> values) {
  if (static_cast<std::size_t>(parameter_count()) != values.size()) {
    return std::unexpected(parameter_count_error(parameter_count(), values.size()));
  }
  int index = 1;
  for (const auto& value : values) {
    if (auto ok = bind(index++, std::string_view(value)); !ok) return ok;
  }
  return {};
}

DbResult<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(error(rc));
}

DbStatus Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
  }
}

void Statement::reset() {
  // sqlite3_reset repeats the error of the last step, which step() already returned, so its result
  // is dropped. It keeps the bindings; clearing them makes every parameter NULL and ends SQLite's
  // use of borrowed texts.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::column_type(int column) const { return sqlite3_column_type(stmt_, column); }

std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::column_text(int column) const {
  // The text is asked for before its size, since this call may convert the value to UTF-8 and the
  // size must count the converted bytes. NULL and an empty text both come out as an empty string.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

// The span points into SQLite's own memory and holds only until the statement is stepped, reset or
// destroyed; a caller that keeps the bytes must copy them.
std::span<const std::uint8_t> Statement::column_blob(int column) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
  if (data == nullptr) return {};
  return {data, size};
}

// ---- Connection ----

namespace {

// SQLite counts every allocation it makes under a global mutex unless told
// before its first use not to; nothing here reads those counts. Where the
// library was set up already (by another part of the process) the call is
// refused and changes nothing.
void skip_memory_counts() {
  static const int once = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)once;
}

}  // namespace

DbResult<Connection> Connection::open(const std::filesystem::path& path) {
  // Has to come before sqlite3_open_v2, which initializes the library; after that the setting is
  // refused.
  skip_memory_counts();
  const std::string& name = path.native();
  // c_str() is read up to the first NUL, so "a\0b" would silently open the file "a".
  if (name.find('\0') != std::string::npos) {
    return std::unexpected(DbError{SQLITE_MISUSE, "path contains a NUL byte"});
  }
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  // A failed open usually still yields a handle, which holds the message and must be closed. The
  // message is copied into err before the close frees it.
  if (rc != SQLITE_OK) {
    DbError err{rc, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
    sqlite3_close(db);
    return std::unexpected(std::move(err));
  }
  // From here on codes carry detail above the low byte: SQLITE_BUSY_SNAPSHOT is 517, which
  // DbError::primary() masks to 5, SQLITE_BUSY.
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

// sqlite3_close_v2 puts off the real closing while statements remain, so a Statement destroyed
// after its connection can still be finalized.
Connection::~Connection() { sqlite3_close_v2(db_); }

DbResult<fts5_api*> Connection::fts5() {
  fts5_api* api = nullptr;
  auto stmt = prepare("SELECT fts5(?1)");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto ok = stmt->bind_pointer(1, static_cast<void*>(&api), "fts5_api_ptr"); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = stmt->run(); !ok) return std::unexpected(ok.error());
  if (api == nullptr) return std::unexpected(DbError{SQLITE_ERROR, "no full-text module"});
  return api;
}

DbError Connection::error(int rc) const { return DbError{rc, sqlite3_errmsg(db_)}; }

DbResult<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The size is passed, so sql need not end with a NUL. Only its first statement is compiled; text
  // with several belongs in execute_batch.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return std::unexpected(error(rc));
  }
  return Statement(stmt, db_);
}

DbResult<Statement> Connection::prepare(std::string_view sql, std::initializer_list<Value> params) {
  auto stmt = prepare(sql);
  if (!stmt) return stmt;
  if (auto ok = stmt->bind_all(params); !ok) return std::unexpected(ok.error());
  return stmt;
}

DbStatus Connection::execute(std::string_view sql, std::initializer_list<Value> params) {
  auto stmt = prepare(sql, params);
  if (!stmt) return std::unexpected(stmt.error());
  return stmt->run();
}

DbStatus Connection::execute_batch(const std::string& sql) {
  // sqlite3_exec stops at the first statement that fails; those before it keep their effect unless
  // a surrounding transaction is rolled back.
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return {};
}

DbStatus Connection::set_busy_timeout(int milliseconds) {
  int rc = sqlite3_busy_timeout(db_, milliseconds);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return {};
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

void Connection::on_log_commit(int (*hook)(void*, sqlite3*, const char*, int), void* context) {
  sqlite3_wal_hook(db_, hook, context);
}

DbResult<Statement*> StatementCache::get(Connection& db, std::string_view sql) {
  // The text alone is the key, so one cache must stay with one connection. Matching is exact: an
  // extra space prepares a second statement.
  for (auto& [text, stmt] : kept_) {
    if (text == sql) return &stmt;
  }
  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  return &kept_.emplace_back(std::string(sql), std::move(*stmt)).second;
}

template <typename T, typename Read>
static DbResult<std::vector<T>> first_column(Statement& stmt, Read read) {
  std::vector<T> out;
  auto ok = for_each_row(stmt, [&](const Statement& row) { out.push_back(read(row)); });
  if (!ok) return std::unexpected(ok.error());
  return out;
}

template <typename T, typename Read>
static DbResult<std::vector<T>> first_column(Connection& db, std::string_view sql,
                                             std::initializer_list<Value> params, Read read) {
  auto stmt = db.prepare(sql, params);
  if (!stmt) return std::unexpected(stmt.error());
  return first_column<T>(*stmt, read);
}

static std::int64_t integer_at_0(const Statement& row) { return row.column_int64(0); }

DbResult<std::vector<std::int64_t>> integer_column(Connection& db, std::string_view sql,
                                                   std::initializer_list<Value> params) {
  return first_column<std::int64_t>(db, sql, params, integer_at_0);
}

DbResult<std::vector<std::int64_t>> integer_column(Statement& stmt) {
  return first_column<std::int64_t>(stmt, integer_at_0);
}

DbResult<std::vector<std::string>> text_column(Connection& db, std::string_view sql,
                                               std::initializer_list<Value> params) {
  return first_column<std::string>(db, sql, params, [](const Statement& row) { return row.column_text(0); });
}

// ---- Transaction ----

DbResult<Transaction> Transaction::begin(Connection& db, Mode mode) {
  // BEGIN IMMEDIATE takes the write lock here, so a busy database shows before any work is done;
  // BEGIN DEFERRED takes no lock until a statement needs one. SQLite does not nest transactions,
  // so a second begin on the same connection returns an error.
  auto started = db.execute_batch(mode == Mode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
  if (!started) return std::unexpected(started.error());
  return Transaction(&db);
}

Transaction::~Transaction() {
  // The result is ignored because SQLite rolls back by itself after some errors, and this ROLLBACK
  // then fails without harm. A committed or moved-from object has a null db_ and does nothing.
  if (db_ != nullptr) (void)db_->execute_batch("ROLLBACK");
}

DbStatus Transaction::commit() {
  // A COMMIT refused with SQLITE_BUSY leaves the transaction open and db_ set, so commit may be
  // tried again. After a success db_ is null and commit must not be called again.
  auto done = db_->execute_batch("COMMIT");
  if (!done) return done;  // the destructor rolls back what is left
  db_ = nullptr;
  return {};
}

}  // namespace vandorelle::providers::imap::store::sqlite
