// Under Wine the Linux simulator cannot be a child of a Windows test: the
// test script starts one and names it in TAVELO_TEST_PLATFORM_URL, and each
// PlatformSim resets it to the defaults its command line would give.
#include <winsock2.h>

#include <cstdlib>
#include <stdexcept>

#include "support/PlatformSim.h"

namespace tavelo::testing {

PlatformSim::PlatformSim(const std::vector<std::string>& options) {
  const char* url = std::getenv("TAVELO_TEST_PLATFORM_URL");
  const std::string prefix = "http://127.0.0.1:";
  if (!url || std::string(url).rfind(prefix, 0) != 0)
    throw std::runtime_error("TAVELO_TEST_PLATFORM_URL names no simulator on 127.0.0.1");
  port_ = std::stoi(std::string(url).substr(prefix.size()));
  nlohmann::ordered_json config = {{"tokenLifetime", 7200}, {"refreshLifetime", 2592000}, {"userName", kUserName}};
  for (std::size_t i = 0; i < options.size(); i += 2) {
    if (options[i] != "--user-name" || i + 1 >= options.size())
      throw std::runtime_error("under Wine the shared simulator cannot take " + options[i]);
    config["userName"] = options[i + 1];
  }
  Reset();
  Control("POST", "config", config.dump());
}

PlatformSim::~PlatformSim() = default;

int PlatformSim::Stop() { throw std::runtime_error("under Wine the shared simulator is not stopped by a test"); }

int UnusedPort() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  closesocket(s);
  return ntohs(addr.sin_port);
}

}  // namespace tavelo::testing
