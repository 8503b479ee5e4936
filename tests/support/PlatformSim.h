// Starts the built platform-sim on a free loopback port for one test (under
// Wine: resets the one the test script started), and talks to its control
// endpoints: script answers, read back the requests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavelo::testing {

class PlatformSim {
 public:
  // The simulator's default credentials.
  static constexpr const char* kClientId = "tavelo-test";
  static constexpr const char* kClientSecret = "tavelo-secret";
  static constexpr const char* kUserId = "10001";
  static constexpr const char* kUserName = "演示大药房";

  // Extra command-line options, e.g. {"--client-secret", "x"}. Throws when
  // the simulator does not come up.
  explicit PlatformSim(const std::vector<std::string>& options = {});
  ~PlatformSim();
  PlatformSim(const PlatformSim&) = delete;
  PlatformSim& operator=(const PlatformSim&) = delete;

  int port() const { return port_; }
  std::string baseUrl() const;  // "http://127.0.0.1:PORT/"

  // One script object or an array of them (POST /__sim/script).
  void Script(const nlohmann::ordered_json& script);
  // Requests received so far, oldest first; only those of path when given.
  nlohmann::ordered_json Requests(const std::string& path = "") const;
  void Reset();
  // Forgets scripts and requests; the tokens it issued stay valid.
  void ForgetRequests();
  // SIGTERM and wait; the exit status, or -1 when it had to be killed.
  int Stop();

 private:
  std::string Control(const std::string& method, const std::string& what, const std::string& body) const;

  long long pid_ = -1;  // the child's process id (Linux)
  int port_ = 0;
};

// A header of a recorded request, looked up without regard to case.
std::optional<std::string> HeaderOf(const nlohmann::ordered_json& request, const std::string& name);

// A loopback port on which nothing listens (bound once, then released).
int UnusedPort();

}  // namespace tavelo::testing
