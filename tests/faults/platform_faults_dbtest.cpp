// The platform answers badly: whatever it does, nothing is recorded that it
// did not accept, and the next cycle sends the same data again.
#include "config/IniFile.h"
#include "faults/FaultFixture.h"

namespace tavelo::faults {
namespace {

// Where the fault is scripted.
enum class Target {
  Body,        // the five uploads of the cycle body, all at once
  Catalogue,   // the first gate
  PushStatus,  // the second gate
};

struct PlatformFault {
  const char* name;
  Target target;
  const char* mode;
};
void PrintTo(const PlatformFault& f, std::ostream* os) { *os << f.name; }

// Hangs past the transfer time-out of these tests.
constexpr long kHangMs = 3000;
constexpr long kTransferTimeout = 1;

std::string CaseName(const ::testing::TestParamInfo<PlatformFault>& info) { return info.param.name; }

class PlatformFaults : public FaultFixture, public ::testing::WithParamInterface<PlatformFault> {
 protected:
  void SetUp() override {
    SetUpDatabase();
    // Whole requests: a refusal that does not repeat would otherwise let the
    // halves of the refused request go at once (see held_documents).
    std::string off = "0";
    IniValue(kAgentSection, "isolateRefused", off, IniMode::Write);
    TransportOptions options;
    options.connectTimeoutSeconds = 2;
    options.transferTimeoutSeconds = kTransferTimeout;
    MakeEngine(options);
  }

  std::vector<std::string> FaultedPaths(Target target) {
    switch (target) {
      case Target::Body: {
        std::vector<std::string> paths;
        for (const auto& k : BodyKinds()) paths.push_back(k.path);
        return paths;
      }
      case Target::Catalogue: return {"pharmacy/pushPharmacyMedicine"};
      case Target::PushStatus: return {"pharmacy/getPharmacyPushStatus"};
    }
    return {};
  }
};

TEST_P(PlatformFaults, NothingIsRecordedAndTheNextCycleSendsTheSameData) {
  const PlatformFault& f = GetParam();
  const std::vector<std::string> faulted = FaultedPaths(f.target);
  ordered_json scripts = ordered_json::array();
  for (const auto& path : faulted) {
    ordered_json s = {{"path", path}, {"mode", f.mode}, {"times", 1}};
    if (std::string(f.mode) == "delay") s["delayMs"] = kHangMs;
    scripts.push_back(s);
  }
  sim.Script(scripts);

  // The faulted cycle.
  const CycleOutcome outcome = Cycle();
  EXPECT_EQ(outcome, f.target == Target::Body ? CycleOutcome::BodyRan : CycleOutcome::GateRefused);
  for (const auto& path : faulted) EXPECT_EQ(Bodies(path).size(), 1u) << path << " was not tried";
  EXPECT_EQ(CatalogueUploaded(), f.target == Target::Catalogue ? 0 : 2);
  for (const auto& k : BodyKinds()) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(RecordedOf(k), Recorded{});
    // A refused gate holds the whole body back.
    if (f.target != Target::Body) {
      EXPECT_TRUE(Bodies(k.path).empty());
    }
  }
  // Every one of them is a refusal to the engine (the transport turns what
  // it cannot use into a local envelope): the fail log has it under the
  // failure label of what was refused.
  const char* label = f.target == Target::Body        ? "销售上传失败"
                      : f.target == Target::Catalogue ? "药品目录上传失败"
                                                      : "药店ERP-检测推送状态失败";
  EXPECT_NE(DayLog("FailLog_").find(label), std::string::npos) << DayLog("FailLog_");
  std::vector<std::string> before;
  for (const auto& path : faulted) before.push_back(Bodies(path).at(0));

  // The next cycle, on the same engine: the same bodies, now recorded.
  sim.ForgetRequests();
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan) << engine->RzFieldStatusMsg();
  for (std::size_t i = 0; i < faulted.size(); ++i) {
    const std::vector<std::string> again = Bodies(faulted[i]);
    ASSERT_EQ(again.size(), 1u) << faulted[i];
    EXPECT_EQ(again[0], before[i]) << faulted[i];
  }
  EXPECT_EQ(CatalogueUploaded(), 2);
  for (const auto& k : BodyKinds()) {
    SCOPED_TRACE(k.name);
    const Recorded recorded = RecordedOf(k);
    EXPECT_EQ(recorded, InBody(k, ordered_json::parse(Bodies(k.path).at(0))));
    EXPECT_GT(recorded.logRows, 0);
  }
}

const PlatformFault kFaults[] = {
    {"BodyRefused", Target::Body, "refuse"},
    {"BodyHttp500", Target::Body, "http500"},
    {"BodyHttp404", Target::Body, "http404"},
    {"BodyMalformedJson", Target::Body, "malformed"},
    {"BodySuccessFalse", Target::Body, "success-false"},
    {"BodyHangsPastTheTimeOut", Target::Body, "delay"},
    {"BodyConnectionDropped", Target::Body, "drop"},
    {"CatalogueRefused", Target::Catalogue, "refuse"},
    {"CatalogueHttp500", Target::Catalogue, "http500"},
    {"CatalogueHttp404", Target::Catalogue, "http404"},
    {"CatalogueMalformedJson", Target::Catalogue, "malformed"},
    {"CatalogueSuccessFalse", Target::Catalogue, "success-false"},
    {"CatalogueHangsPastTheTimeOut", Target::Catalogue, "delay"},
    {"CatalogueConnectionDropped", Target::Catalogue, "drop"},
    {"PushStatusRefused", Target::PushStatus, "refuse"},
    {"PushStatusHttp500", Target::PushStatus, "http500"},
    {"PushStatusMalformedJson", Target::PushStatus, "malformed"},
    {"PushStatusSuccessFalse", Target::PushStatus, "success-false"},
    {"PushStatusHangsPastTheTimeOut", Target::PushStatus, "delay"},
    {"PushStatusConnectionDropped", Target::PushStatus, "drop"},
};

INSTANTIATE_TEST_SUITE_P(Faults, PlatformFaults, ::testing::ValuesIn(kFaults), CaseName);

}  // namespace
}  // namespace tavelo::faults
