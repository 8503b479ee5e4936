// The database's push lock: its texts, and a cycle (and the setup's
// preparation) that holds it, skips without it, and never goes on unlocked
// after a reconnect. SQL Server through the recording database; MySQL runs
// for real in push_lock_dbtest.cpp.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/EngineTestSupport.h"
#include "engine/PushLock.h"
#include "engine/Setup.h"
#include "store/UnitTaveloPlatform.h"
#include "util/Md5.h"

namespace tavelo::testing {
namespace {

TTaveloErp Kind(int ordinal, const std::string& dbName) {
  TTaveloErp erp = GetErpKind(ordinal);
  erp.dbName = dbName;
  return erp;
}

TEST(PushLockSql, TheNameComesFromTheDatabaseNameQuotedForEachDialect) {
  const std::string longName(60, 'x');
  const struct {
    int ordinal;
    std::string dbName, name, lock;
  } cases[] = {
      // Names are compared without case: the lock name is lower case.
      {3, " ERP_Main ", "tavelo-push.erp_main", "SELECT GET_LOCK('tavelo-push.erp_main', 0) AS pushLock"},
      {3, "it's", "tavelo-push.it's", "SELECT GET_LOCK('tavelo-push.it''s', 0) AS pushLock"},
      {3, "a\\b", "tavelo-push.a\\b", "SELECT GET_LOCK('tavelo-push.a\\\\b', 0) AS pushLock"},
      // Not printable ASCII, or too long for MySQL's 64 characters: a digest.
      {3, "销售库", "tavelo-push." + Md5Hex("销售库"), "SELECT GET_LOCK('tavelo-push." + Md5Hex("销售库") + "', 0) AS pushLock"},
      {3, "a b", "tavelo-push." + Md5Hex("a b"), ""},
      {3, longName, "tavelo-push." + Md5Hex(longName), ""},
      {3, std::string(52, 'y'), "tavelo-push." + std::string(52, 'y'), ""},
      {4, "Hydee'X",  "tavelo-push.hydee'x",
       "SET NOCOUNT ON; EXEC sp_getapplock @Resource = N'tavelo-push.hydee''x', @LockMode = 'Exclusive', "
       "@LockOwner = 'Session', @LockTimeout = 0; SELECT APPLOCK_MODE('public', N'tavelo-push.hydee''x', 'Session') "
       "AS pushLock"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dbName);
    const TTaveloErp erp = Kind(c.ordinal, c.dbName);
    EXPECT_EQ(PushLockName(erp), c.name);
    EXPECT_LE(PushLockName(erp).size(), 64u);
    if (!c.lock.empty()) EXPECT_EQ(PushLockSql(erp), c.lock);
  }
  EXPECT_EQ(PushUnlockSql(Kind(3, "it's")), "SELECT RELEASE_LOCK('tavelo-push.it''s') AS pushLock");
  EXPECT_EQ(PushUnlockSql(Kind(4, "it's")),
            "EXEC sp_releaseapplock @Resource = N'tavelo-push.it''s', @LockOwner = 'Session'");
  EXPECT_EQ(PushLockHolderSql(Kind(3, "it's")),
            "SELECT ID AS holder, USER AS holderUser, HOST AS holderHost FROM information_schema.PROCESSLIST WHERE ID "
            "= IS_USED_LOCK('tavelo-push.it''s')");
  // Two databases, two locks; no dialect, no lock.
  EXPECT_NE(PushLockSql(Kind(3, "a")), PushLockSql(Kind(3, "b")));
  TTaveloErp odd = Kind(4, "x");
  odd.dbType = "oracle";
  EXPECT_EQ(PushLockSql(odd), "");
  EXPECT_EQ(PushUnlockSql(odd), "");
  EXPECT_EQ(PushLockHolderSql(odd), "");
}

TEST(PushLockSql, TheAnswerSaysTakenHeldElsewhereOrNeither) {
  const struct {
    int ordinal;
    const char* answer;
    int taken;  // 1 taken, 0 held elsewhere, -1 an error
  } cases[] = {
      {3, "1", 1}, {3, "0", 0}, {3, "", -1}, {3, "2", -1},
      {4, "Exclusive", 1}, {4, "NoLock", 0}, {4, "Shared", -1}, {4, "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ordinal) + " '" + c.answer + "'");
    const TTaveloErp erp = Kind(c.ordinal, "erp");
    if (c.taken < 0)
      EXPECT_THROW(PushLockTaken(erp, c.answer), std::runtime_error);
    else
      EXPECT_EQ(PushLockTaken(erp, c.answer), c.taken == 1);
  }
}

const std::vector<std::string> kMedicineColumns = {
    "medicineId", "medicineCode", "medicineName", "medicineCommonName", "specification", "manufacturer", "medicineUnit",
    "allowFlag",  "allowTime",    "uploadFlag",   "uploadTime",         "uploadNote",    "uploadBill"};

class CycleLock : public EngineTest {
 protected:
  // A started hydee engine with one allowed catalogue entry, a cycle due at
  // every second event.
  void SetUp() override {
    EngineTest::SetUp();
    LocalSettings local;
    local.erpTypeId = "4";
    local.dbLoginType = "1";
    local.dbIp = "srv";
    local.dbUser = "u";
    local.dbPwd = "p";
    local.dbName = "erpdb";
    engine->SetLocalSettings(local);
    const TTaveloErp kind = ErpFromLocalSettings(local);
    db.answers[ConfigLoadSql(kind)] = MakeRows({"configKey", "configValue"}, {{"minuteCount", "1"}});
    engine->InitialLoad(true);
    erp = engine->erp();
    TTaveloMedicine filter;
    filter.allowFlag = "1";
    db.answers[MedicineLogQuerySql(erp, filter)] =
        MakeRows(kMedicineColumns, {{"1", "M1", "A", "", "", "", "", "1", "", "1", "", "", ""}});
    engine->minuteTimerTimer();  // counting
    db.calls.clear();
  }

  // Positions in the recorded calls: of the lock, the unlock, the scans.
  std::vector<std::size_t> Where(const std::string& sql) const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < db.calls.size(); ++i)
      if (db.calls[i].sql == sql) out.push_back(i);
    return out;
  }
  std::vector<std::size_t> Locks() const { return Where(PushLockSql(erp)); }
  std::vector<std::size_t> Unlocks() const { return Where(PushUnlockSql(erp)); }
  std::string SaleScan() const {
    TTaveloSaleOrder filter;
    filter.uploadFlag = "0";
    return SaleOrderHeaderSourceSql(erp, filter);
  }
  std::string StockInScan() const {
    TTaveloStockIn filter;
    filter.uploadFlag = "0";
    return StockInHeaderSourceSql(erp, filter);
  }
};

TEST_F(CycleLock, HeldFromBeforeTheTokenToAfterTheLastUploadThenLetGo) {
  engine->minuteTimerTimer();
  ASSERT_EQ(engine->lastOutcome(), CycleOutcome::BodyRan);
  ASSERT_EQ(Locks().size(), 1u);
  ASSERT_EQ(Unlocks().size(), 1u);
  // Taken once on the open connection, let go with a command after the sale scan.
  EXPECT_EQ(db.calls[Unlocks()[0]].what, "exec");
  ASSERT_EQ(Where(SaleScan()).size(), 1u);
  EXPECT_LT(Locks()[0], Where(SaleScan())[0]);
  EXPECT_GT(Unlocks()[0], Where(SaleScan())[0]);
  EXPECT_EQ(Unlocks()[0], db.calls.size() - 1);
  EXPECT_EQ(platform.grants.size(), 1u);
}

TEST_F(CycleLock, HeldElsewhereTheCycleSkipsSaysSoAndTriesAgainAtTheNextEvent) {
  db.lockHeldElsewhere = true;
  engine->minuteTimerTimer();
  EXPECT_EQ(engine->lastOutcome(), CycleOutcome::LockBusy);
  EXPECT_EQ(engine->RzFieldStatusMsg(), "另一个推送程序正在上传，本次跳过");
  EXPECT_NE(DayLog("ErrorLog_").find("另一个推送程序正在上传，本次跳过"), std::string::npos);
  // Not run: no token, no upload, nothing to let go; the counter stays due.
  EXPECT_TRUE(platform.grants.empty());
  EXPECT_TRUE(platform.requests.empty());
  EXPECT_TRUE(Unlocks().empty());
  EXPECT_TRUE(db.Of("exec").empty());
  EXPECT_EQ(engine->minuteTick(), 2);
  EXPECT_TRUE(engine->minuteTimerEnabled());
  EXPECT_FALSE(engine->lastCycle().Delivered());

  db.lockHeldElsewhere = false;
  engine->minuteTimerTimer();
  EXPECT_EQ(engine->lastOutcome(), CycleOutcome::BodyRan);
  EXPECT_EQ(engine->minuteTick(), 0);
  EXPECT_EQ(Locks().size(), 2u);
  EXPECT_EQ(Unlocks().size(), 1u);
}

TEST_F(CycleLock, LetGoHoweverTheCycleEnds) {
  const struct {
    const char* name;
    std::function<void()> arrange;
    CycleOutcome outcome;
  } cases[] = {
      {"token refused", [this] { platform.renewResult = false; }, CycleOutcome::TokenRefused},
      {"catalogue gate refused",
       [this] {
         platform.answer = [](Endpoint e, const std::string& body) {
           return e == Endpoint::getPharmacyPushStatus ? std::string(R"({"code":-1,"msg":"no"})")
                                                       : ScriptedPlatform::Accept(body);
         };
       },
       CycleOutcome::GateRefused},
      {"a scan raised", [this] { db.failContaining = StockInScan(); }, CycleOutcome::BodyRan},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewEngine();
    SetUp();
    c.arrange();
    engine->minuteTimerTimer();
    EXPECT_EQ(engine->lastOutcome(), c.outcome);
    EXPECT_EQ(Locks().size(), 1u);
    EXPECT_EQ(Unlocks().size(), 1u);
    EXPECT_TRUE(db.IsOpen());
    platform.renewResult = true;
    platform.answer = nullptr;
    db.failContaining.clear();
  }
}

// The connection drops inside the body: the lock went with it. The stock
// upload's recording loses the connection (a failed upload is a result, so
// the body goes on); the stock-in upload reconnects, and goes on only with
// the lock taken again on the new connection.
TEST_F(CycleLock, AfterAReconnectTheCycleGoesOnOnlyWithTheLockTakenAgain) {
  const struct {
    const char* name;
    bool takenMeanwhile;  // another agent took the lock while the connection was down
  } cases[] = {{"lock free again", false}, {"lock taken by another agent", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewEngine();
    SetUp();
    db.answers[StockSourceSql(erp, {})] =
        MakeRows({"stockId", "medicineCode", "medicineName", "medicineCommonName", "specification", "manufacturer",
                  "medicineUnit", "stockQuantity", "uploadFlag", "uploadTime", "uploadNote"},
                 {{"0", "M1", "A", "", "", "", "box", "1", "0", "", ""}});
    db.failContaining = "insert into [taveloStock]";
    db.failLosesConnection = true;
    db.lockHeldElsewhere = false;
    platform.answer = [this, &c](Endpoint e, const std::string& body) {
      if (e == Endpoint::pushPharmacyStock) db.lockHeldElsewhere = c.takenMeanwhile;
      return ScriptedPlatform::Accept(body);
    };
    engine->minuteTimerTimer();
    ASSERT_EQ(engine->lastOutcome(), CycleOutcome::BodyRan);
    const std::vector<std::size_t> locks = Locks();
    ASSERT_EQ(locks.size(), 2u);
    // Asked again right after the reopening, before any scan of stock-in.
    EXPECT_EQ(db.calls[locks[1] - 1].what, "open");
    ASSERT_EQ(db.Of("open").size(), 1u);
    const CycleReport& cycle = engine->lastCycle();
    ASSERT_FALSE(cycle.failures.empty());
    EXPECT_EQ(cycle.failures.front().operation, "UploadStock");
    if (!c.takenMeanwhile) {
      EXPECT_EQ(Where(StockInScan()).size(), 1u);
      EXPECT_EQ(Where(SaleScan()).size(), 1u);
      EXPECT_EQ(Unlocks().size(), 1u);
      EXPECT_EQ(cycle.failures.size(), 1u);
    } else {
      // Nothing more of the body ran, and the connection stays closed.
      EXPECT_TRUE(Where(StockInScan()).empty());
      EXPECT_TRUE(Where(SaleScan()).empty());
      EXPECT_TRUE(Unlocks().empty());
      EXPECT_FALSE(db.IsOpen());
      ASSERT_EQ(cycle.failures.size(), 2u);
      EXPECT_EQ(cycle.failures[1].operation, "UploadStockIn");
      EXPECT_NE(cycle.failures[1].reason.find("另一个推送程序正在上传，本次跳过"), std::string::npos);
      EXPECT_FALSE(cycle.Delivered());
    }
    platform.answer = nullptr;
    db.failContaining.clear();
    db.failLosesConnection = false;
    db.lockHeldElsewhere = false;
  }
}

TEST_F(CycleLock, TheSetupPreparationRunsUnderTheLockOrNotAtAll) {
  SetupFields fields = KindDefaults(4, "pw");
  fields.dbIp = "srv";
  fields.dbName = "erpdb";
  db.Open("DSN=erp");
  db.calls.clear();
  db.lockHeldElsewhere = true;
  try {
    PrepareSetupDatabase(db, fields, "2020-03-01");
    ADD_FAILURE() << "prepared while another agent held the lock";
  } catch (const PushLockBusy& e) {
    EXPECT_STREQ(e.what(), "另一个推送程序正在上传，请稍后再试");
  }
  EXPECT_TRUE(db.Of("exec").empty());

  db.lockHeldElsewhere = false;
  db.calls.clear();
  PrepareSetupDatabase(db, fields, "2020-03-01");
  const TTaveloErp prepared = SetupErp(fields, true);
  ASSERT_GE(db.calls.size(), 3u);
  EXPECT_EQ(db.calls.front().sql, PushLockSql(prepared));
  EXPECT_EQ(db.calls.back().sql, PushUnlockSql(prepared));
  EXPECT_GT(db.Of("exec").size(), 2u);  // the tables, the marks, the unlock
}

}  // namespace
}  // namespace tavelo::testing
