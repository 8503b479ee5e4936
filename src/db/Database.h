// The program's view of the ERP database: open from a connection text, run
// queries and commands, one transaction at a time.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavelo::db {

// Carries the driver's own message. lostConnection is set when the
// connection itself failed (the next user must reopen it).
class DbError : public std::runtime_error {
 public:
  DbError(const std::string& message, bool lostConnection = false)
      : std::runtime_error(message), lostConnection_(lostConnection) {}
  bool lostConnection() const { return lostConnection_; }

 private:
  bool lostConnection_;
};

// All rows of one result, every value as text (NULL as empty text).
class Rows {
 public:
  Rows() = default;
  Rows(std::vector<std::string> columns, std::vector<std::vector<std::string>> rows)
      : columns_(std::move(columns)), rows_(std::move(rows)) {}

  const std::vector<std::string>& columns() const { return columns_; }
  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const std::vector<std::string>& row(std::size_t i) const { return rows_.at(i); }

  // Index of a column, matched without regard to case; -1 when absent.
  int ColumnIndex(const std::string& name) const;
  // Value of a named column in row i; throws DbError when the column is absent.
  const std::string& Get(std::size_t i, const std::string& column) const;
  // Like Get, but empty text when the query has no such column.
  std::string GetOr(std::size_t i, const std::string& column) const;

  void AddRow(std::vector<std::string> row) { rows_.push_back(std::move(row)); }

 private:
  std::vector<std::string> columns_;
  std::vector<std::vector<std::string>> rows_;
};

// One connection. Not thread-safe: a Database belongs to one thread at a
// time, and every call but IsOpen and InTransaction blocks on the server
// (bounded by the connect time-out for Open; a query runs as long as the
// server takes). Errors are DbError with the driver's text.
class Database {
 public:
  virtual ~Database() = default;

  virtual void Open(const std::string& connectionText) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // Rows of the first result the statement yields.
  virtual Rows Query(const std::string& sql) = 0;
  // The same result handed over as it is read: first the column names, then
  // each row, which the callback may move from. The connection's memory then
  // does not grow with the result (as far as the driver streams); this
  // default reads the whole result first.
  using ColumnsCallback = std::function<void(const std::vector<std::string>& columns)>;
  using RowCallback = std::function<void(std::vector<std::string>& row)>;
  virtual void QueryEach(const std::string& sql, const ColumnsCallback& columns, const RowCallback& row) {
    Rows rows = Query(sql);
    columns(rows.columns());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::vector<std::string> copy = rows.row(i);
      row(copy);
    }
  }
  // Runs a command or a batch, reading past every result it yields; returns
  // the rows affected as the driver reports them (-1 when unknown).
  virtual long long Execute(const std::string& sql) = 0;

  virtual void BeginTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() const = 0;
};

}  // namespace tavelo::db
