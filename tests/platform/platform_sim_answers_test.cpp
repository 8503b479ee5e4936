// The local platform's account of its answers (--answers FILE): one line per
// API request once answered, with what it answered, or that it dropped the
// connection, and when.
#include <fstream>

#include "platform/PlatformTestSupport.h"
#include "platform/UnitTaveloPharmacy.h"

namespace tavelo::testing {
namespace {

using nlohmann::json;

TEST(PlatformSimAnswers, EachApiRequestIsLoggedWithItsAnswerOnceAnswered) {
  TempHome home;
  const auto file = home.path() / "answers.jsonl";
  // The file is read only after Stop returns 0, and every request made before that is expected to
  // be in it as one JSON object per line.
  PlatformSim sim({"--answers", file.string()});
  const std::string token = J(GetToken(sim.baseUrl(), PlatformSim::kClientId, PlatformSim::kClientSecret,
                                       "api_pharmacy", PlatformSim::kUserId))
                                .at("data")
                                .at("value");
  // These are four one-shot scripts on one path, used in queue order, so the four pushes below get
  // refusal code 7, a dropped connection, an HTTP 500 and then a 400 ms delay before the usual
  // answer.
  sim.Script(json::array({{{"path", "pharmacy/pushPharmacyOrder"}, {"mode", "refuse"}, {"code", 7}, {"times", 1}},
                          {{"path", "pharmacy/pushPharmacyOrder"}, {"mode", "drop"}, {"times", 1}},
                          {{"path", "pharmacy/pushPharmacyOrder"}, {"mode", "http500"}, {"times", 1}},
                          {{"path", "pharmacy/pushPharmacyOrder"}, {"mode", "delay"}, {"delayMs", 400}, {"times", 1}}}));
  for (int i = 0; i < 4; ++i) pushPharmacyOrder(sim.baseUrl(), R"([{"sourceOrderCode":"LS1"}])", token);
  // Requests() is a control call: it stays out of the file, which keeps the count at five lines,
  // one token request and four pushes.
  sim.Requests();  // control requests are not logged
  EXPECT_EQ(sim.Stop(), 0);

  std::ifstream in(file);
  std::vector<json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0]["path"], "oauth/token");
  EXPECT_EQ(J(lines[0]["answer"].get<std::string>())["code"], 0);
  struct Expected {
    int status;
    bool dropped;
    const char* answerCode;  // "code" of the answer, or null when none
  } expected[] = {{200, false, "7"}, {0, true, nullptr}, {500, false, nullptr}, {200, false, "0"}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const json& line = lines[i + 1];
    EXPECT_EQ(line["method"], "POST");
    EXPECT_EQ(line["path"], "pharmacy/pushPharmacyOrder");
    EXPECT_EQ(line["body"], R"([{"sourceOrderCode":"LS1"}])");
    EXPECT_EQ(line["status"], expected[i].status);
    EXPECT_EQ(line["dropped"], expected[i].dropped);
    // The code is compared through dump(), so a numeric 7 matches "7", while a string code would
    // dump with quotes and fail.
    if (expected[i].answerCode) EXPECT_EQ(J(line["answer"].get<std::string>())["code"].dump(), expected[i].answerCode);
    EXPECT_GE(line["answeredMs"].get<long long>(), line["receivedMs"].get<long long>());
  }
  EXPECT_GE(lines[4]["answeredMs"].get<long long>() - lines[4]["receivedMs"].get<long long>(), 400);
}

}  // namespace
}  // namespace tavelo::testing
