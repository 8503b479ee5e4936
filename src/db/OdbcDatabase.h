// Database over unixODBC. Each instance owns its own environment and
// connection handles, so instances may live on different threads side by
// side; one instance serves one thread at a time.
#pragma once

#include <memory>

#include "db/Database.h"

namespace tavelo::db {

class OdbcDatabase final : public Database {
 public:
  explicit OdbcDatabase(int connectTimeoutSeconds = 15);
  ~OdbcDatabase() override;
  OdbcDatabase(const OdbcDatabase&) = delete;
  OdbcDatabase& operator=(const OdbcDatabase&) = delete;

  void Open(const std::string& connectionText) override;
  void Close() override;
  bool IsOpen() const override;
  Rows Query(const std::string& sql) override;
  void QueryEach(const std::string& sql, const ColumnsCallback& columns, const RowCallback& row) override;
  long long Execute(const std::string& sql) override;
  void BeginTransaction() override;
  void Commit() override;
  void Rollback() override;
  bool InTransaction() const override;

 private:
  struct Handles;
  std::unique_ptr<Handles> h_;
  int connectTimeoutSeconds_;
  bool inTransaction_ = false;
};

}  // namespace tavelo::db
