#pragma once
// A thin RAII layer over SQLite: one connection, prepared statements with bound parameters only.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "result.hpp"

namespace velarin {

using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

// Whether SQLite copies a bound text (`copied`), or reads it where it is (`borrowed`: the values outlive every step).
enum class Binding { copied, borrowed };

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Ready to run again with new bindings.
    void reset();
    Statement& bind(int index, const SqlValue& value, Binding binding = Binding::copied);
    Statement& bind_all(const std::vector<SqlValue>& values, Binding binding = Binding::copied);
    // True while a row is available; throws DatabaseError on failure.
    bool step();
    std::int64_t int_column(int index) const;
    double double_column(int index) const;
    std::optional<std::string> text_column(int index) const;
    bool is_null(int index) const;
    int column_count() const { return sqlite3_column_count(statement_); }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Raised only inside the store, turned into an error value at its boundary.
struct DatabaseError {
    std::string text;
};

// When a commit reaches the disk. `full`: before the commit returns (an answered write is on disk). `deferred`: at the
// next checkpoint; a crash of the machine may undo the last commits, each whole, a crash of the process loses none.
enum class Durability { full, deferred };

class Database {
public:
    static Result<std::unique_ptr<Database>> open(const std::string& path, Durability durability = Durability::full);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void execute(std::string_view sql, const std::vector<SqlValue>& values = {});
    // Several statements without parameters (schemas).
    void execute_script(const std::string& sql);
    // Rows changed by the last statement.
    std::int64_t changes() const { return sqlite3_changes(db_); }
    Statement prepare(std::string_view sql) { return Statement(db_, sql); }
    sqlite3* handle() { return db_; }

private:
    explicit Database(sqlite3* db) : db_(db) {}
    sqlite3* db_;
};

// Commits at the end of the scope unless an exception leaves it, which rolls back.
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

}  // namespace velarin
