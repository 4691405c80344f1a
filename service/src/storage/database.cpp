/*
 * Wraps a SQLite connection, its prepared statements and its transactions in objects that release
 * them on destruction. Failures inside travel as DatabaseError, which Database::open turns into an
 * error result. A Statement holds the raw connection pointer, so it must be destroyed before its
 * Database. The connection is opened without SQLite's mutex, so threads must not use it at the
 * same time.
 */
#include "database.hpp"

namespace velarin {

namespace {
// Call this right after the failing call: sqlite3_errmsg describes the connection's latest error,
// and another call may replace it.
[[noreturn]] void raise(sqlite3* db, std::string_view what) {
    throw DatabaseError{std::string(what) + ": " + sqlite3_errmsg(db)};
}
}  // namespace

// Compiles only the first statement in the text; several go through execute_script. On failure
// SQLite leaves the handle null, so nothing remains to finalize when this throws.
Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK) {
        raise(db, "prepare");
    }
}

Statement::~Statement() { sqlite3_finalize(statement_); }

// sqlite3_reset keeps the bindings, so they are cleared separately; a parameter not bound again
// then reads as NULL.
void Statement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

// Parameters count from 1, columns from 0. A statement already stepped must be reset first, or
// SQLite refuses the binding and this throws.
Statement& Statement::bind(int index, const SqlValue& value, Binding binding) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
        rc = sqlite3_bind_null(statement_, index);
    } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(statement_, index, *number);
    } else if (const auto* real = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(statement_, index, *real);
    } else {
        const auto& text = std::get<std::string>(value);
        rc = sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                               binding == Binding::borrowed ? SQLITE_STATIC : SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) raise(db_, "bind");
    return *this;
}

Statement& Statement::bind_all(const std::vector<SqlValue>& values, Binding binding) {
    for (std::size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i], binding);
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    raise(db_, "step");
}

// SQLite reads NULL as 0 here, so a caller that must tell them apart asks is_null.
std::int64_t Statement::int_column(int index) const { return sqlite3_column_int64(statement_, index); }
double Statement::double_column(int index) const { return sqlite3_column_double(statement_, index); }
bool Statement::is_null(int index) const { return sqlite3_column_type(statement_, index) == SQLITE_NULL; }

std::optional<std::string> Statement::text_column(int index) const {
    if (is_null(index)) return std::nullopt;
    // The text is fetched before its byte count because fetching may convert it and change its
    // length. It is copied because the pointer does not survive the next step.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)));
}

Result<std::unique_ptr<Database>> Database::open(const std::string& path, Durability durability) {
    // Before SQLite's first use: no count of its memory, which takes a lock at every allocation. Later, refused.
    static const int memory_counted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    static_cast<void>(memory_counted);
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails; its message is copied before
        // the close frees it.
        std::string text = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return fail("cannot open database " + path + ": " + text);
    }
    std::unique_ptr<Database> database(new Database(db));
    try {
        sqlite3_busy_timeout(db, 5000);
        database->execute("PRAGMA journal_mode=WAL");
        database->execute(durability == Durability::full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
        if (durability == Durability::deferred) {
            // The import's bulk writer: a larger page cache and fewer checkpoints, each page copied back once for
            // many commits instead of once per few commits.
            database->execute("PRAGMA cache_size=-32768");
            // Counted in pages, about 64 MiB of log at 4 KiB a page; the negative cache size above
            // counts KiB, so it is 32 MiB.
            database->execute("PRAGMA wal_autocheckpoint=16384");
        }
        // SQLite keeps this setting per connection, so it is repeated at every open.
        database->execute("PRAGMA foreign_keys=ON");
    } catch (const DatabaseError& error) {
        return fail(error.text);
    }
    return database;
}

Database::~Database() { sqlite3_close(db_); }

void Database::execute(std::string_view sql, const std::vector<SqlValue>& values) {
    Statement statement(db_, sql);
    statement.bind_all(values);
    // Rows are discarded, but stepping to the end is what completes the statement.
    while (statement.step()) {}
}

void Database::execute_script(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw DatabaseError{text};
    }
}

// IMMEDIATE takes the write lock at once, so waiting for another writer happens here rather than
// midway through the work. Transactions of this kind cannot be nested.
Transaction::Transaction(Database& db) : db_(db) { db_.execute("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    if (!done_) {
        // nothing may leave a destructor: SQLite rolls back by itself what is left open when the connection closes
        try {
            db_.execute("ROLLBACK");
        } catch (...) {}
    }
}

void Transaction::commit() {
    db_.execute("COMMIT");
    // Set only after COMMIT succeeds, so that a failed one still leads the destructor to roll
    // back.
    done_ = true;
}

}  // namespace velarin
