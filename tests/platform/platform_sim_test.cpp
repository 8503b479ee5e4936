// The local platform's own rules: token checks, scripts, the record file, a clean stop.
#include <fstream>
#include <thread>

#include "platform/PlatformTestSupport.h"
#include "platform/UnitTaveloBusiness.h"
#include "platform/UnitTaveloPharmacy.h"

namespace tavelo::testing {
namespace {

using nlohmann::json;

// Extracts data.value from a token answer; at() throws on a missing key, so a refused grant fails
// the calling test.
std::string TokenFrom(const std::string& answer) { return J(answer).at("data").at("value").get<std::string>(); }

// Returns the raw answer text, so callers can check a refusal as well as extract a token.
std::string Grant(const PlatformSim& sim, const char* grant) {
  return GetToken(sim.baseUrl(), PlatformSim::kClientId, PlatformSim::kClientSecret, grant, PlatformSim::kUserId);
}

TEST(PlatformSimRules, PushEndpointsCheckTheToken) {
  TempHome home;
  PlatformSim sim;
  const std::string pharmacy = TokenFrom(Grant(sim, "api_pharmacy"));
  const std::string business = TokenFrom(Grant(sim, "api_business"));
  // Each answer is fetched while the array is built, so every request is made, in this order,
  // before any check runs.
  struct Case {
    const char* name;
    std::string answer;
    int code;
  } cases[] = {
      {"pharmacy token, pharmacy path", pushPharmacyStock(sim.baseUrl(), "[{}]", pharmacy), 0},
      {"business token, business path", pushBusinessStock(sim.baseUrl(), "[{}]", business), 0},
      {"business token, pharmacy path", pushPharmacyStock(sim.baseUrl(), "[{}]", business), -1},
      {"unknown token", pushPharmacyStock(sim.baseUrl(), "[{}]", "nope"), -1},
      {"no token", pushPharmacyStock(sim.baseUrl(), "[{}]", ""), -1},
      {"body not JSON", pushPharmacyStock(sim.baseUrl(), "[{", pharmacy), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(J(c.answer)["code"], c.code) << c.answer;
    // The sim answers by HTTP status with a "_COMMON_CODE_" key, as the 404 check further down
    // shows, so its absence means the refusal came in the JSON body.
    EXPECT_FALSE(J(c.answer).contains("_COMMON_CODE_"));  // refused in JSON, not by HTTP status
  }
}

TEST(PlatformSimRules, ExpiredTokensAreRefused) {
  TempHome home;
  // With both lifetimes 0 a token expires as it is issued: the grant succeeds, but every later use
  // is refused.
  PlatformSim sim({"--token-lifetime", "0", "--refresh-lifetime", "0"});
  const std::string answer = Grant(sim, "api_pharmacy");
  ASSERT_TRUE(IsAccepted(answer));
  EXPECT_EQ(J(pushPharmacyStock(sim.baseUrl(), "[{}]", TokenFrom(answer)))["msg"], "token无效或已过期");
  // The refresh token sits in the answer as an object under data.refreshToken.
  const std::string refresh = J(answer)["data"]["refreshToken"]["value"];
  EXPECT_EQ(J(GetToken(sim.baseUrl(), PlatformSim::kClientId, PlatformSim::kClientSecret, "refresh_token", refresh))
                ["msg"],
            "refreshToken无效或已过期");
}

TEST(PlatformSimRules, ScriptsApplyInOrderForTheirTimes) {
  TempHome home;
  PlatformSim sim;
  const std::string token = TokenFrom(Grant(sim, "api_pharmacy"));
  // Two refusals on the order path, one 404 on any path, then one success-false on the order path.
  sim.Script(json::array({{{"path", "pharmacy/pushPharmacyOrder"}, {"mode", "refuse"}, {"code", 7}, {"msg", "a"},
                           {"times", 2}},
                          {{"path", "*"}, {"mode", "http404"}, {"times", 1}},
                          {{"path", "pharmacy/pushPharmacyOrder"}, {"mode", "success-false"}, {"msg", "b"},
                           {"times", 1}}}));
  auto order = [&] { return J(pushPharmacyOrder(sim.baseUrl(), "[{},{}]", token)); };
  EXPECT_EQ(order(), J(R"({"code":-1,"msg":"a"})"));
  EXPECT_EQ(order(), J(R"({"code":-1,"msg":"a"})"));
  // The third order call gets the success-false script rather than the "*" 404 queued before it.
  // The body holds two orders and the expected data is 2.
  EXPECT_EQ(order(), J(R"({"code":"0","success":false,"msg":"b","data":2})"));
  // The 404 is left for this call, the first on another path.
  EXPECT_EQ(J(pushPharmacyStock(sim.baseUrl(), "[{}]", token))["_COMMON_CODE_"], "404");  // "*" matches any path
  EXPECT_TRUE(IsAccepted(pushPharmacyOrder(sim.baseUrl(), "[{}]", token)));  // scripts used up
}

TEST(PlatformSimRules, RecordFileHoldsEveryRequestAndSigtermStopsCleanly) {
  TempHome home;
  const auto record = home.path() / "requests.jsonl";
  // --record writes every request the sim receives, the token request included.
  PlatformSim sim({"--record", record.string()});
  const std::string token = TokenFrom(Grant(sim, "api_business"));
  pushBusinessOrder(sim.baseUrl(), R"([{"name":"布洛芬"}])", token);
  const auto requests = sim.Requests();
  EXPECT_EQ(sim.Stop(), 0);

  std::ifstream in(record);
  std::vector<json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  // Two lines: the token GET and the order POST. The Requests() control call is not among them.
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(lines[0]["method"], "GET");
  EXPECT_EQ(lines[0]["path"], "oauth/token");
  EXPECT_EQ(lines[0]["params"]["grant_type"], "api_business");
  EXPECT_EQ(lines[1]["method"], "POST");
  EXPECT_EQ(lines[1]["path"], "business/pushBusinessOrder");
  EXPECT_EQ(lines[1]["body"], R"([{"name":"布洛芬"}])");
  // Each line of the record file equals the matching entry that Requests() returns, converted to
  // JSON.
  EXPECT_EQ(lines[1], json(requests[1]));
}

}  // namespace
}  // namespace tavelo::testing
