// The local platform's "refuse-codes" rule: a platform that does not know
// some documents refuses every request holding one of them, and only those.
#include "platform/PlatformTestSupport.h"
#include "platform/UnitTaveloPharmacy.h"

namespace tavelo::testing {
namespace {

using nlohmann::json;

// Authorizes with the sim's fixed credentials and pharmacy grant; at() throws if data or value is
// missing, which fails the test that called it.
std::string PharmacyToken(const PlatformSim& sim) {
  return J(GetToken(sim.baseUrl(), PlatformSim::kClientId, PlatformSim::kClientSecret, "api_pharmacy",
                    PlatformSim::kUserId))
      .at("data")
      .at("value")
      .get<std::string>();
}

TEST(PlatformSimRefuseCodes, RefusesExactlyTheRequestsHoldingACode) {
  TempHome home;
  PlatformSim sim;
  const std::string token = PharmacyToken(sim);
  // This rule has no "times", so it is expected to stay in force for every later request, as the
  // last case checks.
  sim.Script({{"path", "pharmacy/pushPharmacyOrder"}, {"mode", "refuse-codes"}, {"codes", {"S2", "S'9"}},
              {"code", 12}, {"msg", "药品未备案"}});
  struct Case {
    const char* name;
    std::string body;
    bool refused;
  };
  // A listed code refuses the request wherever it appears: in any order's sourceOrderCode or in an
  // item's medicineCode. Codes match only whole: "S22" and "S" are accepted beside the listed
  // "S2".
  const Case cases[] = {
      {"first of two", R"([{"sourceOrderCode":"S2"},{"sourceOrderCode":"S3"}])", true},
      {"inside the lines", R"([{"sourceOrderCode":"S1","items":[{"medicineCode":"S'9"}]}])", true},
      {"a code that only starts alike", R"([{"sourceOrderCode":"S22"},{"sourceOrderCode":"S"}])", false},
      {"none of them", R"([{"sourceOrderCode":"S1"}])", false},
      {"again: the rule stays", R"([{"sourceOrderCode":"S2"}])", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json answer = J(pushPharmacyOrder(sim.baseUrl(), c.body, token));
    if (c.refused) {
      // The refusal carries code -1 although the rule was scripted with 12; only the msg passes
      // through.
      EXPECT_EQ(answer, J(R"({"code":-1,"msg":"药品未备案"})"));
    } else {
      EXPECT_TRUE(IsAccepted(answer.dump())) << answer.dump();
    }
  }
  // Other paths answer as usual.
  EXPECT_TRUE(IsAccepted(pushPharmacyStock(sim.baseUrl(), R"([{"medicineCode":"S2"}])", token)));
}

// The rule stands beside the answers queued for the next requests: it
// neither holds them up nor gives way to one that would accept.
TEST(PlatformSimRefuseCodes, StandsBesideQueuedAnswers) {
  TempHome home;
  PlatformSim sim;
  const std::string token = PharmacyToken(sim);
  // One standing rule, then a one-shot refusal and a one-shot delay, all on every path.
  sim.Script({{"path", "*"}, {"mode", "refuse-codes"}, {"codes", {"S2"}}, {"code", 12}, {"msg", "单据有误"}});
  sim.Script({{"path", "*"}, {"mode", "refuse"}, {"code", 7}, {"msg", "拒收"}, {"times", 1}});
  sim.Script({{"path", "*"}, {"mode", "delay"}, {"delayMs", 10}, {"times", 1}});
  const json refusedByRule = J(R"({"code":-1,"msg":"单据有误"})");
  struct Step {
    const char* name;
    std::string body;
    json expected;  // null: accepted
  };
  // Step one uses up the queued refusal. Step two uses up the delay but is still refused by the
  // rule. Step three finds the queue empty and is accepted, and step four is refused by the rule
  // again.
  const Step steps[] = {
      {"the queued refusal comes first", R"([{"sourceOrderCode":"S1"}])", J(R"({"code":-1,"msg":"拒收"})")},
      {"a queued delay does not accept a refused code", R"([{"sourceOrderCode":"S2"}])", refusedByRule},
      {"the queue is used up: as usual", R"([{"sourceOrderCode":"S1"}])", nullptr},
      {"the rule still stands", R"([{"sourceOrderCode":"S2"}])", refusedByRule},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const json answer = J(pushPharmacyOrder(sim.baseUrl(), step.body, token));
    if (step.expected.is_null()) {
      EXPECT_TRUE(IsAccepted(answer.dump())) << answer.dump();
    } else {
      EXPECT_EQ(answer, step.expected);
    }
  }
  // The assertion message records that ForgetRequests drops the standing rule too, so "S2" is
  // accepted afterwards.
  sim.ForgetRequests();
  EXPECT_TRUE(IsAccepted(pushPharmacyOrder(sim.baseUrl(), R"([{"sourceOrderCode":"S2"}])", token)))
      << "a reset forgets the rule";
}

TEST(PlatformSimRefuseCodes, ARuleWithoutCodesIsRejected) {
  TempHome home;
  PlatformSim sim;
  // A refuse-codes script without "codes" must make Script throw; any standard exception satisfies
  // the check.
  EXPECT_THROW(sim.Script({{"path", "pharmacy/pushPharmacyOrder"}, {"mode", "refuse-codes"}}), std::exception);
}

}  // namespace
}  // namespace tavelo::testing
