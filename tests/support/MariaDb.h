// The private MariaDB server of the tests, reached through the real ODBC path.
#pragma once

#include <string>

#include "model/UnitTaveloType.h"

namespace tavelo::testing {

class MariaDb {
 public:
  // The server the ctest fixture started, or one started now when a test
  // binary runs on its own. Points unixODBC at the fixture's ODBC files.
  static MariaDb& Server();

  const std::string& dsn() const { return dsn_; }
  int port() const { return port_; }
  const std::string& socket() const { return socket_; }

  // Drops and creates the database; returns its name.
  std::string FreshDatabase(const std::string& name, const std::string& charset = "utf8mb4");
  // ODBC connection text of the data source, in the given database (none when empty).
  std::string ConnectionText(const std::string& database) const;
  // The nfky ERP kind pointed at the database through the data source.
  TTaveloErp NfkyErp(const std::string& database) const;
  // One statement on a connection of its own.
  void Exec(const std::string& database, const std::string& sql);

 private:
  MariaDb() = default;
  std::string dsn_;
  std::string socket_;
  int port_ = 0;
};

// A database name of the running test's own, so tests can run side by side.
std::string DatabaseNameForTest();

}  // namespace tavelo::testing
