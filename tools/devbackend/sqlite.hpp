#pragma once
// Thin RAII layer over SQLite: one connection, prepared statements with bound
// parameters, and a transaction guard that rolls back unless committed.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelvora::devbackend {

// An unexpected database failure (disk full, corrupt file). Route handlers
// turn it into a 500 answer; it never leaves a request thread.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Null {};
using SqlValue = std::variant<Null, int64_t, std::string>;

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);

  Statement& bind(int index, const SqlValue& value);
  Statement& bind_all(const std::vector<SqlValue>& values);

  // Advances to the next row; false once the statement is done.
  bool step();
  void run();    // steps to completion, for statements without rows
  void reset();  // ready to bind and run again

  std::string text(int column) const;
  std::optional<std::string> optional_text(int column) const;
  int64_t integer(int column) const;
  std::optional<int64_t> optional_integer(int column) const;

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

class Database {
 public:
  explicit Database(const std::string& path);

  Statement prepare(std::string_view sql) { return Statement(db_.get(), sql); }
  // Runs a fixed script (schema); never used with outside input.
  void exec_script(const char* sql);
  int changes() const { return sqlite3_changes(db_.get()); }

 private:
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
  };
  std::unique_ptr<sqlite3, Close> db_;
};

class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Database& db_;
  bool done_ = false;
};

}  // namespace kelvora::devbackend
