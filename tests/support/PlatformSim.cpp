#include "support/PlatformSim.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "model/SqlText.h"

extern char** environ;

namespace tavelo::testing {

namespace {

size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

PlatformSim::PlatformSim(const std::vector<std::string>& options) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");

  std::vector<std::string> args = {TAVELO_PLATFORM_SIM_BIN, "--port", "0", "--exit-with-parent"};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    pid_ = -1;
    throw std::runtime_error(std::string("cannot start ") + TAVELO_PLATFORM_SIM_BIN);
  }

  // Wait for "listening on 127.0.0.1:PORT".
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[256];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  const std::string prefix = "listening on 127.0.0.1:";
  if (line.rfind(prefix, 0) != 0) {
    Stop();
    throw std::runtime_error("platform-sim did not start: " + line);
  }
  port_ = std::stoi(line.substr(prefix.size()));
}

PlatformSim::~PlatformSim() { Stop(); }

int PlatformSim::Stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  // A scripted delay may hold a worker for a while; do not wait forever.
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return -1;
}

std::string PlatformSim::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::string PlatformSim::Control(const std::string& method, const std::string& what, const std::string& body) const {
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  std::string answer;
  const std::string url = baseUrl() + "__sim/" + what;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
  if (method == "POST") {
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  const CURLcode rc = curl_easy_perform(curl.get());
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK || status != 200)
    throw std::runtime_error("platform-sim control " + what + " failed: " + std::to_string(status) + " " + answer);
  return answer;
}

void PlatformSim::Script(const nlohmann::ordered_json& script) { Control("POST", "script", script.dump()); }

nlohmann::ordered_json PlatformSim::Requests(const std::string& path) const {
  char* escaped = curl_easy_escape(nullptr, path.c_str(), static_cast<int>(path.size()));
  const std::string query = path.empty() ? "" : std::string("?path=") + escaped;
  curl_free(escaped);
  return nlohmann::ordered_json::parse(Control("GET", "requests" + query, ""));
}

void PlatformSim::Reset() { Control("POST", "reset", "{}"); }
void PlatformSim::ForgetRequests() { Control("POST", "reset", R"({"keepTokens":true})"); }

std::optional<std::string> HeaderOf(const nlohmann::ordered_json& request, const std::string& name) {
  for (const auto& [key, value] : request.at("headers").items())
    if (EqualsNoCase(key, name)) return value.get<std::string>();
  return std::nullopt;
}

int UnusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace tavelo::testing
