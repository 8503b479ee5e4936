// Talking to the simulator through its control endpoints, with the
// program's own HTTP exchange, on every system.
#include <stdexcept>

#include "model/SqlText.h"
#include "platform/HttpExchange.h"
#include "platform/UnitTaveloPharmacy.h"
#include "support/PlatformSim.h"

namespace tavelo::testing {

std::string PlatformSim::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::string PlatformSim::Control(const std::string& method, const std::string& what, const std::string& body) const {
  TransportOptions options;
  options.connectTimeoutSeconds = 10;
  options.transferTimeoutSeconds = 10;
  const HttpReply reply = HttpExchange(baseUrl() + "__sim/" + what, method == "POST" ? &body : nullptr, "", options);
  if (!reply.transferred || reply.status != 200)
    throw std::runtime_error("platform-sim control " + what + " failed: " + std::to_string(reply.status) + " " +
                             reply.error + reply.body);
  return reply.body;
}

void PlatformSim::Script(const nlohmann::ordered_json& script) { Control("POST", "script", script.dump()); }

nlohmann::ordered_json PlatformSim::Requests(const std::string& path) const {
  const std::string query = path.empty() ? "" : "?path=" + EncodeQueryValue(path);
  return nlohmann::ordered_json::parse(Control("GET", "requests" + query, ""));
}

void PlatformSim::Reset() { Control("POST", "reset", "{}"); }
void PlatformSim::ForgetRequests() { Control("POST", "reset", R"({"keepTokens":true})"); }

std::optional<std::string> HeaderOf(const nlohmann::ordered_json& request, const std::string& name) {
  for (const auto& [key, value] : request.at("headers").items())
    if (EqualsNoCase(key, name)) return value.get<std::string>();
  return std::nullopt;
}

}  // namespace tavelo::testing
