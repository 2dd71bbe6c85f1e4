#pragma once
// A thin RAII layer over the SQLite C API: one connection, one prepared
// statement, one transaction. Errors are values carrying SQLite's result code
// (so callers can tell a damaged file from a busy one) and its message.

#include <sqlite3.h>

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>
#include <initializer_list>

namespace vandorelle::providers::imap::store::sqlite {

struct DbError {
  int code = SQLITE_ERROR;  // extended result code
  std::string message;

  int primary() const { return code & 0xff; }
};

// A value bound to one parameter: NULL, an integer or a text.
using Value = std::variant<std::nullptr_t, std::int64_t, std::string_view>;

template <typename T>
using DbResult = std::expected<T, DbError>;
using DbStatus = std::expected<void, DbError>;

class Statement {
 public:
  Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)), db_(other.db_) {}
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  int parameter_count() const;

  // Parameters are numbered from 1, as ?1, ?2 … in the statement text.
  DbStatus bind(int index, std::int64_t value);
  DbStatus bind(int index, std::string_view text);
  DbStatus bind(int index, const std::optional<std::string>& text);  // NULL when absent
  DbStatus bind_null(int index);
  DbStatus bind_value(int index, const Value& value);
  // The same without copying a text: SQLite reads it in place, so it must
  // stay alive and unchanged until the statement is reset.
  DbStatus bind_borrowed(int index, const Value& value);
  // The same for a whole string, marked as ending with its terminator where
  // it holds no NUL of its own, so that a reader wanting a C string (the
  // full-text tokenizer) takes it as it is instead of copying it first.
  DbStatus bind_borrowed(int index, const std::string& text);
  // Binds ?1, ?2 … in order; a count that differs from the statement's is an error.
  DbStatus bind_all(std::initializer_list<Value> values);
  DbStatus bind_all(std::span<const std::string> values);
  DbStatus bind_blob(int index, std::span<const std::uint8_t> bytes);
  // Hands a C++ object to an SQL function of this process, which takes it
  // back only under the same `type` name; SQL itself cannot read or forge it.
  DbStatus bind_pointer(int index, void* pointer, const char* type);

  // True when a row is available, false when the statement is done.
  DbResult<bool> step();
  // Runs the statement to its end, ignoring any rows.
  DbStatus run();
  // Makes the statement ready to run again with new bindings.
  void reset();

  int column_type(int column) const;
  std::int64_t column_int64(int column) const;
  std::string column_text(int column) const;
  std::span<const std::uint8_t> column_blob(int column) const;

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
  DbError error(int rc) const;

  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

class Connection {
 public:
  // Read-write, created when missing, URI names allowed, no per-connection
  // mutex: each connection is used by one thread at a time.
  static DbResult<Connection> open(const std::filesystem::path& path);

  Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  DbResult<Statement> prepare(std::string_view sql);
  // Prepares and binds every parameter.
  DbResult<Statement> prepare(std::string_view sql, std::initializer_list<Value> params);
  // Prepares, binds and runs a statement that returns no rows of interest.
  DbStatus execute(std::string_view sql, std::initializer_list<Value> params = {});
  // Runs one or more statements without parameters.
  DbStatus execute_batch(const std::string& sql);
  DbStatus set_busy_timeout(int milliseconds);
  // The full-text module's interface on this connection, for registering
  // ranking functions.
  DbResult<fts5_api*> fts5();
  std::int64_t last_insert_rowid() const;
  // Called after each commit with the number of pages in the write-ahead
  // log; replaces SQLite's own checkpointing on this connection (a
  // wal_autocheckpoint pragma puts that back). Null removes it.
  void on_log_commit(int (*hook)(void* context, sqlite3* db, const char* schema, int pages), void* context);
  DbError error(int rc) const;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

// Statements run again and again on one connection, each prepared once:
// preparing costs more than running the small ones. Lives no longer than
// the connection.
class StatementCache {
 public:
  // The statement for `sql` on `db`, ready to be bound and run; the caller
  // resets it once done with it, so that it holds no lock meanwhile.
  DbResult<Statement*> get(Connection& db, std::string_view sql);

 private:
  std::deque<std::pair<std::string, Statement>> kept_;  // a deque keeps the statements in place
};

// Calls `on_row(stmt)` for every row the statement yields.
template <typename F>
DbStatus for_each_row(Statement& stmt, F&& on_row) {
  for (;;) {
    auto more = stmt.step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    on_row(stmt);
  }
}

// The first column of every row, as integers or texts.
DbResult<std::vector<std::int64_t>> integer_column(Connection& db, std::string_view sql,
                                                   std::initializer_list<Value> params);
// The same for a statement the caller prepared and bound.
DbResult<std::vector<std::int64_t>> integer_column(Statement& stmt);
DbResult<std::vector<std::string>> text_column(Connection& db, std::string_view sql,
                                               std::initializer_list<Value> params);

// A transaction that rolls back unless committed.
class Transaction {
 public:
  enum class Mode { Deferred, Immediate };

  static DbResult<Transaction> begin(Connection& db, Mode mode = Mode::Deferred);

  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  DbStatus commit();

 private:
  explicit Transaction(Connection* db) : db_(db) {}
  Connection* db_ = nullptr;
};

}  // namespace vandorelle::providers::imap::store::sqlite
