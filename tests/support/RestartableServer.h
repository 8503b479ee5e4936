// A MariaDB server of a test's own, beside the shared test server, that the
// test can stop or crash and start again on its port.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "support/MariaDb.h"
#include "support/Poll.h"

namespace tavelo::testing {

// A MariaDB server in its own folder beside the shared test server's, with a
// data source `dsn` for it added to a copy of the shared ODBC file (the test
// process and its children are pointed at the copy while it lives).
class RestartableServer {
 public:
  RestartableServer(const std::string& folderSuffix, const std::string& dsn)
      : dir_(std::string(TAVELO_TEST_DB_DIR) + folderSuffix) {
    MariaDb::Server();  // the shared data source file, and unixODBC pointed at it
    Run(std::string(TAVELO_MARIADB_SCRIPT) + " start " + Shell(dir_) + " >/dev/null");
    std::ifstream env(dir_ + "/env");
    std::string line;
    while (std::getline(env, line)) {
      const auto eq = line.find('=');
      if (eq != std::string::npos) env_[line.substr(0, eq)] = line.substr(eq + 1);
    }
    const char* shared = std::getenv("ODBCINI");
    sharedIni_ = shared ? shared : "";
    std::ifstream in(sharedIni_);
    std::ofstream out(dir_ + "/run-odbc.ini");
    out << in.rdbuf() << "\n[" << dsn << "]\nDriver=MariaDB\nServer=127.0.0.1\nPort=" << env_["PORT"]
        << "\nUser=" << env_["USER"] << "\nPassword=" << env_["PASSWORD"] << "\nCharset=utf8mb4\n";
    out.close();
    ::setenv("ODBCINI", (dir_ + "/run-odbc.ini").c_str(), 1);
  }
  ~RestartableServer() {
    ::setenv("ODBCINI", sharedIni_.c_str(), 1);
    std::system((std::string(TAVELO_MARIADB_SCRIPT) + " stop " + Shell(dir_) + " >/dev/null 2>&1").c_str());
  }
  RestartableServer(const RestartableServer&) = delete;
  RestartableServer& operator=(const RestartableServer&) = delete;

  // crash: SIGKILL, as a power cut; otherwise an orderly shutdown.
  void Stop(bool crash) {
    const pid_t pid = Pid();
    if (crash) {
      ::kill(pid, SIGKILL);
    } else {
      Run("mariadb-admin --no-defaults --protocol=socket --socket=" + Shell(env_["SOCKET"]) +
          " -uroot shutdown >/dev/null 2>&1");
    }
    if (!PollFor(std::chrono::seconds(15), [&] { return ::kill(pid, 0) != 0; }))
      throw std::runtime_error("the server did not stop");
  }

  // Again on the same port.
  void Start() { Run(std::string(TAVELO_MARIADB_SCRIPT) + " resume " + Shell(dir_) + " >/dev/null"); }

 private:
  static std::string Shell(const std::string& text) { return "'" + text + "'"; }
  static void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  }
  pid_t Pid() const {
    std::ifstream in(dir_ + "/mariadbd.pid");
    pid_t pid = 0;
    in >> pid;
    if (pid <= 0) throw std::runtime_error("no server pid in " + dir_);
    return pid;
  }

  std::string dir_;
  std::map<std::string, std::string> env_;
  std::string sharedIni_;
};

}  // namespace tavelo::testing
