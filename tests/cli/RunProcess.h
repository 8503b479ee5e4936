// `tavelo-push run` as a child process of a test.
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
#include "support/Poll.h"
#include "support/RestartableServer.h"
#include "support/TempHome.h"

extern char** environ;

namespace tavelo::testing {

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

}  // namespace tavelo::testing
