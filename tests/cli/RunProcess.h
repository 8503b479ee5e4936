// `tavelo-push run` as a child process of a test, and a MariaDB server of the
// test's own that can be stopped and started again on its port.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/MariaDb.h"
#include "support/TempHome.h"

extern char** environ;

namespace tavelo::testing {

// Polls until ready() holds or the time is up; false then.
template <class F>
bool PollFor(std::chrono::milliseconds limit, F ready) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The agent in service mode; standard output and error go to a file. Killed
// with SIGKILL when the test leaves without stopping it, and by the kernel
// when the test process dies.
class RunProcess {
 public:
  // env: assignments added to (or replacing those of) the test's environment.
  RunProcess(const std::map<std::string, std::string>& env, std::filesystem::path output)
      : output_(std::move(output)) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const auto eq = entry.find('=');
      if (eq != std::string::npos && env.count(entry.substr(0, eq))) continue;
      entries.push_back(entry);
    }
    for (const auto& [key, value] : env) entries.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string bin = TAVELO_PUSH_BIN, command = "run";
    char* argv[] = {bin.data(), command.data(), nullptr};
    const std::string out = output_.string();
    const pid_t parent = ::getpid();

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) ::_exit(127);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::close(fd);
      ::execve(argv[0], argv, envp.data());
      ::_exit(127);
    }
  }
  ~RunProcess() {
    if (pid_ > 0 && !exit_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  RunProcess(const RunProcess&) = delete;
  RunProcess& operator=(const RunProcess&) = delete;

  pid_t pid() const { return pid_; }
  std::string Output() const { return ReadBytes(output_); }

  // Still running: it has not exited (reaps it when it has).
  bool Running() {
    if (exit_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) exit_ = Decode(status);
    return !exit_;
  }

  // Sends the signal and waits for the exit; its exit code (minus the signal
  // number when a signal ended it), or nothing when it did not end in time.
  std::optional<int> Signal(int signal, std::chrono::milliseconds limit) {
    if (!Running()) return exit_;
    ::kill(pid_, signal);
    PollFor(limit, [&] { return !Running(); });
    return exit_;
  }

 private:
  static int Decode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status); }

  std::filesystem::path output_;
  pid_t pid_ = -1;
  std::optional<int> exit_;
};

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

  // Again on the same port, with the options the test script starts it with.
  void Start() {
    Run("setsid mariadbd --no-defaults --datadir=" + Shell(dir_ + "/data") + " --socket=" + Shell(env_["SOCKET"]) +
        " --port=" + env_["PORT"] + " --bind-address=127.0.0.1 --user=$(id -un) --pid-file=" +
        Shell(dir_ + "/mariadbd.pid") + " --log-error=" + Shell(dir_ + "/error.log") +
        " --skip-name-resolve --innodb-buffer-pool-size=128M --max-connections=500"
        " --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci </dev/null >/dev/null 2>&1 &");
    const std::string ping =
        "mariadb-admin --no-defaults --protocol=socket --socket=" + Shell(env_["SOCKET"]) + " -uroot ping >/dev/null 2>&1";
    if (!PollFor(std::chrono::seconds(30), [&] { return std::system(ping.c_str()) == 0; }))
      throw std::runtime_error("the server did not come back; see " + dir_ + "/error.log");
  }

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
