/*
 * Exposes one ODBC connection through the Database interface. Open allocates an environment, sets
 * ODBC 3, allocates a connection, sets its timeouts and connects. Query, QueryEach and Execute
 * each take a Statement that frees itself, run the SQL directly and read every result of a batch.
 * A failure gathers the diagnostic records into a DbError that is flagged as a lost connection
 * when any record matches IsConnectionFailure; the statement is then freed before Close, so IsOpen
 * turns false. A transaction turns autocommit off, and EndTransaction turns it back on.
 */
#include "db/OdbcDatabase.h"

#include <cstring>
#include <functional>

#include "db/OdbcText.h"

namespace tavelo::db {

namespace {

// SQLSTATE class 08 is a connection failure; MySQL also reports a server
// gone away or a lost connection under HY000 with these native codes, and
// MariaDB's client a socket that broke under it (read 5013, write 5014: a
// server restarted since the last statement).
bool IsConnectionFailure(const std::string& state, SQLINTEGER native) {
  // rfind at position 0 is a prefix test: "08S01" matches on its state, while "HY000" matches only
  // through one of the native codes.
  return state.rfind("08", 0) == 0 || native == 2006 || native == 2013 || native == 2055 || native == 5013 ||
         native == 5014 || state == "HYT01";
}

struct Diagnostics {
  std::string text;
  bool lostConnection = false;
};

// Walks the records from 1 until DiagRecordText no longer succeeds, and joins them as "message
// (SQLSTATE s)" separated by "; ". One matching record marks the whole set as a lost connection. A
// null handle gives empty text and false.
Diagnostics Collect(SQLSMALLINT type, SQLHANDLE handle) {
  Diagnostics d;
  if (!handle) return d;
  for (SQLSMALLINT i = 1;; ++i) {
    std::string s, message;
    SQLINTEGER native = 0;
    SQLRETURN r = DiagRecordText(type, handle, i, s, native, message);
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) break;
    if (!d.text.empty()) d.text += "; ";
    d.text += message;
    d.text += " (SQLSTATE " + s + ")";
    if (IsConnectionFailure(s, native)) d.lostConnection = true;
  }
  return d;
}

}  // namespace

// Owns the environment and the connection. connected is set only after a successful connect, so
// Release disconnects only then. The connection is freed before its parent environment. Release
// may be called again, because the handles are nulled.
struct OdbcDatabase::Handles {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool connected = false;

  ~Handles() { Release(); }

  void Release() {
    if (dbc) {
      if (connected) SQLDisconnect(dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
      dbc = SQL_NULL_HDBC;
    }
    if (env) {
      SQLFreeHandle(SQL_HANDLE_ENV, env);
      env = SQL_NULL_HENV;
    }
    connected = false;
  }
};

// One statement handle, freed on every path.
class Statement {
 public:
  // A failed allocation reports the connection's diagnostics, which carry the lost-connection flag
  // as well.
  explicit Statement(SQLHDBC dbc) {
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_))) {
      Diagnostics d = Collect(SQL_HANDLE_DBC, dbc);
      throw DbError("cannot allocate a statement: " + d.text, d.lostConnection);
    }
  }
  ~Statement() { Free(); }
  // Before the connection is closed: a statement handle freed after its
  // connection is gone touches released driver memory.
  void Free() {
    if (stmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    stmt_ = SQL_NULL_HSTMT;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  SQLHSTMT get() const { return stmt_; }

 private:
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

OdbcDatabase::OdbcDatabase(int connectTimeoutSeconds)
    : h_(std::make_unique<Handles>()), connectTimeoutSeconds_(connectTimeoutSeconds) {}

OdbcDatabase::~OdbcDatabase() {
  // Rolls back a transaction that is still open; the Handles destructor then disconnects and frees
  // the handles.
  if (inTransaction_ && h_->connected) SQLEndTran(SQL_HANDLE_DBC, h_->dbc, SQL_ROLLBACK);
}

void OdbcDatabase::Open(const std::string& connectionText) {
  // Close first, so reopening rolls back any open transaction and drops the earlier connection.
  Close();
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h_->env))) throw DbError("cannot allocate an ODBC environment");
  // The ODBC version must be set on the environment before a connection can be allocated from it.
  SQLSetEnvAttr(h_->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, h_->env, &h_->dbc))) {
    Diagnostics d = Collect(SQL_HANDLE_ENV, h_->env);
    h_->Release();
    throw DbError("cannot allocate an ODBC connection: " + d.text, true);
  }
  // Both timeouts come from connectTimeoutSeconds_ and are set before connecting; their return
  // codes are ignored.
  SQLSetConnectAttr(h_->dbc, SQL_ATTR_LOGIN_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(connectTimeoutSeconds_)), 0);
  SQLSetConnectAttr(h_->dbc, SQL_ATTR_CONNECTION_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(connectTimeoutSeconds_)), 0);
  SQLRETURN r = DriverConnectText(h_->dbc, connectionText);
  if (!Ok(r)) {
    // The diagnostics are read before Release, because freeing the handle discards them.
    Diagnostics d = Collect(SQL_HANDLE_DBC, h_->dbc);
    h_->Release();
    throw DbError("cannot connect: " + d.text, true);
  }
  h_->connected = true;
  inTransaction_ = false;
}

void OdbcDatabase::Close() {
  if (inTransaction_ && h_->connected) SQLEndTran(SQL_HANDLE_DBC, h_->dbc, SQL_ROLLBACK);
  inTransaction_ = false;
  h_->Release();
}

bool OdbcDatabase::IsOpen() const { return h_->connected; }

namespace {

std::string ReadColumn(SQLHSTMT stmt, SQLUSMALLINT column) {
  std::string value;
  if (!Ok(ColumnValueText(stmt, column, value))) {
    Diagnostics d = Collect(SQL_HANDLE_STMT, stmt);
    throw DbError("cannot read column " + std::to_string(column) + ": " + d.text, d.lostConnection);
  }
  return value;
}

}  // namespace

// Each onColumns replaces rows with a fresh Rows built from the names, and each row is moved in. A
// batch without any result set leaves Rows built from an empty list.
Rows OdbcDatabase::Query(const std::string& sql) {
  Rows rows;
  QueryEach(
      sql, [&rows](const std::vector<std::string>& columns) { rows = Rows(columns, {}); },
      [&rows](std::vector<std::string>& row) { rows.AddRow(std::move(row)); });
  return rows;
}

void OdbcDatabase::QueryEach(const std::string& sql, const ColumnsCallback& onColumns, const RowCallback& onRow) {
  if (!h_->connected) throw DbError("the database connection is closed", true);
  Statement stmt(h_->dbc);
  SQLRETURN r = ExecDirectText(stmt.get(), sql);
  // On a lost connection the statement is freed before Close, as Free requires. With no diagnostic
  // record, a generic message is thrown.
  auto fail = [&](SQLSMALLINT type, SQLHANDLE handle) {
    Diagnostics d = Collect(type, handle);
    if (d.lostConnection) {
      stmt.Free();
      Close();
    }
    throw DbError(d.text.empty() ? "the statement failed" : d.text, d.lostConnection);
  };
  // SQL_NO_DATA from the execute is not a failure. It skips SQLNumResultCols, and the loop moves
  // on to the next result.
  if (r != SQL_NO_DATA && !Ok(r)) fail(SQL_HANDLE_STMT, stmt.get());

  // A batch may report counts before its first result set.
  SQLSMALLINT columnCount = 0;
  // Example: for "SET ...; SELECT a, b" the first result has 0 columns, so SQLMoreResults is
  // called; the second has 2, and the loop breaks.
  for (;;) {
    if (r != SQL_NO_DATA && !Ok(SQLNumResultCols(stmt.get(), &columnCount))) fail(SQL_HANDLE_STMT, stmt.get());
    if (columnCount > 0) break;
    r = SQLMoreResults(stmt.get());
    if (r == SQL_NO_DATA) {
      // No result set anywhere: onColumns gets an empty list and onRow is never called.
      onColumns({});
      return;
    }
    if (!Ok(r)) fail(SQL_HANDLE_STMT, stmt.get());
  }

  std::vector<std::string> columns;
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columnCount); ++c) {
    std::string name;
    if (!Ok(ColumnNameText(stmt.get(), c, name))) fail(SQL_HANDLE_STMT, stmt.get());
    columns.push_back(std::move(name));
  }
  onColumns(columns);
  std::vector<std::string> row;
  // ReadColumn and onRow throw without closing; the catch closes on a lost connection. It checks
  // connected first because fail has already closed.
  try {
    for (;;) {
      r = SQLFetch(stmt.get());
      if (r == SQL_NO_DATA) break;
      if (!Ok(r)) fail(SQL_HANDLE_STMT, stmt.get());
      // One row vector is reused for every fetch. It is cleared first, because onRow may have
      // moved it out.
      row.clear();
      row.reserve(static_cast<std::size_t>(columnCount));
      for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columnCount); ++c) row.push_back(ReadColumn(stmt.get(), c));
      onRow(row);
    }
  } catch (const DbError& e) {
    if (e.lostConnection() && h_->connected) {
      stmt.Free();
      Close();
    }
    throw;
  }
  // Later results of a batch are read too, so that their errors surface.
  for (;;) {
    r = SQLMoreResults(stmt.get());
    if (r == SQL_NO_DATA) break;
    if (!Ok(r)) fail(SQL_HANDLE_STMT, stmt.get());
  }
}

// Returns -1 when no result reported a row count, otherwise the sum of the counts that are not
// negative. Example: update 3 rows, then a SELECT (count -1), then delete 2 gives 5.
long long OdbcDatabase::Execute(const std::string& sql) {
  if (!h_->connected) throw DbError("the database connection is closed", true);
  Statement stmt(h_->dbc);
  auto fail = [&]() {
    Diagnostics d = Collect(SQL_HANDLE_STMT, stmt.get());
    if (d.lostConnection) {
      stmt.Free();
      Close();
    }
    throw DbError(d.text.empty() ? "the statement failed" : d.text, d.lostConnection);
  };
  SQLRETURN r = ExecDirectText(stmt.get(), sql);
  long long affected = -1;
  // Every result of a batch is read, so that an error in a later statement is not lost.
  while (r != SQL_NO_DATA) {
    if (!Ok(r)) fail();
    SQLLEN count = -1;
    if (Ok(SQLRowCount(stmt.get(), &count)) && count >= 0) affected = (affected < 0 ? 0 : affected) + count;
    r = SQLMoreResults(stmt.get());
  }
  return affected;
}

// The order of checks matters: a closed connection throws with the lost-connection flag, a nested
// begin throws without it. inTransaction_ is set only once autocommit is off.
void OdbcDatabase::BeginTransaction() {
  if (!h_->connected) throw DbError("the database connection is closed", true);
  if (inTransaction_) throw DbError("a transaction is already open");
  if (!Ok(SQLSetConnectAttr(h_->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
    Diagnostics d = Collect(SQL_HANDLE_DBC, h_->dbc);
    if (d.lostConnection) Close();
    throw DbError("cannot begin a transaction: " + d.text, d.lostConnection);
  }
  inTransaction_ = true;
}

namespace {
// The flag is cleared first, so even a failed end leaves no transaction open. If a commit fails,
// it is rolled back before autocommit is restored. Autocommit is restored on every path and its
// result is ignored. close runs only on a lost connection.
void EndTransaction(SQLHDBC dbc, SQLSMALLINT completion, const char* what, bool& inTransaction,
                    const std::function<void()>& close) {
  inTransaction = false;
  SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, dbc, completion);
  Diagnostics d;
  if (!Ok(r)) {
    d = Collect(SQL_HANDLE_DBC, dbc);
    // Turning autocommit back on would commit whatever is still open.
    if (completion == SQL_COMMIT) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
  }
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  if (!Ok(r)) {
    if (d.lostConnection) close();
    throw DbError(std::string("cannot ") + what + ": " + d.text, d.lostConnection);
  }
}
}  // namespace

void OdbcDatabase::Commit() {
  if (!h_->connected) throw DbError("the database connection is closed", true);
  if (!inTransaction_) throw DbError("no transaction is open");
  EndTransaction(h_->dbc, SQL_COMMIT, "commit", inTransaction_, [this] { Close(); });
}

void OdbcDatabase::Rollback() {
  // On a closed connection the call only clears the flag and never throws, so cleanup after a lost
  // connection can call it.
  if (!h_->connected) {
    inTransaction_ = false;  // the server dropped what was open
    return;
  }
  // With no transaction open, the call does nothing and does not throw.
  if (!inTransaction_) return;
  EndTransaction(h_->dbc, SQL_ROLLBACK, "roll back", inTransaction_, [this] { Close(); });
}

bool OdbcDatabase::InTransaction() const { return inTransaction_; }

}  // namespace tavelo::db
