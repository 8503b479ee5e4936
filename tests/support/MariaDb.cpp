#include "support/MariaDb.h"

#include <cctype>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

#include <gtest/gtest.h>

#include "db/OdbcDatabase.h"
#include "store/Connection.h"

namespace tavelo::testing {

namespace {

std::map<std::string, std::string> ReadEnvFile(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

}  // namespace

MariaDb& MariaDb::Server() {
  static MariaDb server;
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string dir = TAVELO_TEST_DB_DIR;
#ifndef _WIN32
    // Starts a server only when none is running; reuses the fixture's otherwise.
    const std::string command = std::string(TAVELO_MARIADB_SCRIPT) + " start '" + dir + "' >/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot start the test MariaDB server in " + dir);
#endif
    // Under Wine the test script has started it (Wine's odbc32 hands the
    // calls to the host's unixODBC, which reads the same files).
    auto env = ReadEnvFile(dir + "/env");
    if (env["DSN"].empty()) throw std::runtime_error("no data source in " + dir + "/env");
    ::setenv("ODBCSYSINI", env["ODBCSYSINI"].c_str(), 1);
    ::setenv("ODBCINI", env["ODBCINI"].c_str(), 1);
    server.dsn_ = env["DSN"];
    server.socket_ = env["SOCKET"];
    server.port_ = std::stoi(env["PORT"]);
  });
  return server;
}

std::string MariaDb::FreshDatabase(const std::string& name, const std::string& charset) {
  db::OdbcDatabase admin;
  admin.Open(ConnectionText(""));
  admin.Execute("DROP DATABASE IF EXISTS `" + name + "`");
  admin.Execute("CREATE DATABASE `" + name + "` CHARACTER SET " + charset);
  return name;
}

std::string MariaDb::ConnectionText(const std::string& database) const {
  return OdbcConnectionString(NfkyErp(database));
}

TTaveloErp MariaDb::NfkyErp(const std::string& database) const {
  TTaveloErp erp = GetErpKind(3);
  erp.dbLoginType = "1";
  erp.dbIp = dsn_;
  erp.dbName = database;
  return erp;
}

void MariaDb::Exec(const std::string& database, const std::string& sql) {
  db::OdbcDatabase connection;
  connection.Open(ConnectionText(database));
  connection.Execute(sql);
}

std::string DatabaseNameForTest() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "t_";
  if (info) name += std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  if (name.size() > 64) name = name.substr(0, 40) + "_" + std::to_string(std::hash<std::string>{}(name) % 1000000007);
  return name;
}

}  // namespace tavelo::testing
