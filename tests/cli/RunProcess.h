// `tavelo-push run` as a child process of a test.
#pragma once

#include <signal.h>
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
#include "support/SpawnRun.h"
#include "support/TempHome.h"

namespace tavelo::testing {

// The agent in service mode; standard output and error go to a file. Killed
// with SIGKILL when the test leaves without stopping it, and by the kernel
// when the test process dies.
class RunProcess {
 public:
  // env: assignments added to (or replacing those of) the test's environment.
  RunProcess(const std::map<std::string, std::string>& env, std::filesystem::path output)
      : output_(std::move(output)) {
    pid_ = SpawnRun(TAVELO_PUSH_BIN, env, output_.string(), false);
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
