// The engine's database session is killed (MariaDB KILL) after the platform
// accepted an upload: before the transaction that records it, or in the
// middle of it. The server drops what the session had not committed, the
// upload is recorded nowhere, the engine opens a new connection for the next
// upload, and the next cycle sends the same data again.
#include <map>

#include "faults/FaultFixture.h"

namespace tavelo::faults {
namespace {

struct SessionKill {
  const char* name;
  const char* path;  // the upload whose acceptance is followed by the kill
  int statement;     // -1: before the transaction; n: before its n-th statement; 0: before the commit
};
void PrintTo(const SessionKill& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<SessionKill>& info) { return info.param.name; }

class SessionKilled : public FaultFixture, public ::testing::WithParamInterface<SessionKill> {
 protected:
  void SetUp() override {
    SetUpDatabase();
    MakeEngine();
  }
};

TEST_P(SessionKilled, NothingHalfRecordedAndTheNextCycleSendsItAgain) {
  const SessionKill& c = GetParam();
  const bool catalogue = std::string(c.path) == "pharmacy/pushPharmacyMedicine";
  bool fired = false;
  afterPost = [&](const std::string& endpoint) {
    if (fired || std::string("pharmacy/") + endpoint != c.path) return;
    fired = true;
    if (c.statement < 0) {
      KillEngineSession();
      return;
    }
    interruptible.statementIndex = c.statement;
    interruptible.onStatement = [this] { KillEngineSession(); };
    interruptible.armed = true;
  };

  const CycleOutcome outcome = Cycle();
  ASSERT_TRUE(fired);
  EXPECT_FALSE(interruptible.armed) << "the kill never came";
  EXPECT_EQ(outcome, catalogue ? CycleOutcome::GateRefused : CycleOutcome::BodyRan) << engine->RzFieldStatusMsg();
  EXPECT_NE(DayLog("ErrorLog_"), "");
  EXPECT_EQ(CatalogueUploaded(), catalogue ? 0 : 2);
  // Which kinds the first cycle recorded, and what it sent.
  std::map<std::string, std::string> firstBodies;
  for (const auto& k : BodyKinds()) {
    SCOPED_TRACE(k.name);
    const std::vector<std::string> bodies = Bodies(k.path);
    if (catalogue) {
      EXPECT_TRUE(bodies.empty());
      EXPECT_EQ(RecordedOf(k), Recorded{});
      continue;
    }
    ASSERT_EQ(bodies.size(), 1u);
    firstBodies[k.name] = bodies[0];
    if (k.path == std::string(c.path)) {
      EXPECT_EQ(RecordedOf(k), Recorded{});
    } else {
      // The uploads after the lost one ran on a new connection.
      EXPECT_EQ(RecordedOf(k), InBody(k, ordered_json::parse(bodies[0])));
    }
  }
  const std::string lost = Bodies(c.path).at(0);

  sim.ForgetRequests();
  afterPost = nullptr;
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan) << engine->RzFieldStatusMsg();
  ASSERT_EQ(Bodies(c.path).size(), 1u);
  EXPECT_EQ(Bodies(c.path)[0], lost);
  EXPECT_EQ(CatalogueUploaded(), 2);
  for (const auto& k : BodyKinds()) {
    SCOPED_TRACE(k.name);
    const std::vector<std::string> bodies = Bodies(k.path);
    const bool recordedBefore = firstBodies.count(k.name) && k.path != std::string(c.path);
    if (k.markTable && recordedBefore) {
      // Recorded documents are not sent again.
      EXPECT_TRUE(bodies.empty());
      EXPECT_EQ(RecordedOf(k), InBody(k, ordered_json::parse(firstBodies[k.name])));
      continue;
    }
    ASSERT_EQ(bodies.size(), 1u);
    Recorded expected = InBody(k, ordered_json::parse(bodies[0]));
    if (!k.markTable && recordedBefore) expected.logRows *= 2;  // stock goes every cycle
    EXPECT_EQ(RecordedOf(k), expected);
  }
}

const SessionKill kKills[] = {
    {"CatalogueAcceptedThenKilled", "pharmacy/pushPharmacyMedicine", -1},
    {"CatalogueKilledAtCommit", "pharmacy/pushPharmacyMedicine", 0},
    {"StockAcceptedThenKilled", "pharmacy/pushPharmacyStock", -1},
    {"StockKilledBeforeSecondInsert", "pharmacy/pushPharmacyStock", 2},
    {"StockInAcceptedThenKilled", "pharmacy/pushPharmacyStockin", -1},
    {"StockInKilledBeforeFirstStatement", "pharmacy/pushPharmacyStockin", 1},
    {"StockInKilledAfterMarkBeforeInsert", "pharmacy/pushPharmacyStockin", 2},
    {"StockInKilledBeforeLastInsert", "pharmacy/pushPharmacyStockin", 3},
    {"StockInKilledAtCommit", "pharmacy/pushPharmacyStockin", 0},
    {"SaleReturnKilledAfterMarkBeforeInsert", "pharmacy/pushPharmacyOrderReturned", 2},
    {"SaleAcceptedThenKilled", "pharmacy/pushPharmacyOrder", -1},
    {"SaleKilledAfterMarkBeforeInsert", "pharmacy/pushPharmacyOrder", 2},
    {"SaleKilledAtCommit", "pharmacy/pushPharmacyOrder", 0},
};

INSTANTIATE_TEST_SUITE_P(Faults, SessionKilled, ::testing::ValuesIn(kKills), CaseName);

}  // namespace
}  // namespace tavelo::faults
