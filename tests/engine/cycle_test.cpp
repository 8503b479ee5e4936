// The start-up sequence, the pharmacy-mode cycle, the watchdog and the
// immediate upload, driven by plain calls as a timer would drive them.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/EngineTestSupport.h"
#include "store/UnitTaveloPlatform.h"

namespace tavelo::testing {
namespace {

// Column order of the medicine log rows returned by the fake.
const std::vector<std::string> kMedicineColumns = {
    "medicineId", "medicineCode", "medicineName", "medicineCommonName", "specification", "manufacturer", "medicineUnit",
    "allowFlag",  "allowTime",    "uploadFlag",   "uploadTime",         "uploadNote",    "uploadBill"};

class Cycle : public EngineTest {
 protected:
  // Local settings for an ERP kind, the settings table, and the start-up
  // sequence as run when the program starts.
  void Start(const std::string& minuteCount, int ordinal = 4, bool creating = true) {
    // Local settings name the ERP kind by its ordinal; the settings table is answered for the
    // exact load SQL, with blanks around the name and an upper-case key that still give " Shop"
    // trimmed and pharmacy P-7; "<absent>" leaves out the minuteCount row.
    LocalSettings local;
    local.erpTypeId = std::to_string(ordinal);
    local.dbLoginType = "1";
    local.dbIp = "srv";
    local.dbUser = "u";
    local.dbPwd = "p";
    local.dbName = "erpdb";
    engine->SetLocalSettings(local);
    const TTaveloErp kind = ErpFromLocalSettings(local);
    std::vector<std::vector<std::string>> config = {{"pharmacyName", " Shop "}, {"PHARMACYID", "P-7"}};
    if (minuteCount != "<absent>") config.push_back({"minuteCount", minuteCount});
    db.answers[ConfigLoadSql(kind)] = MakeRows({"configKey", "configValue"}, config);
    engine->InitialLoad(creating);
    // Copied after start-up because InitialLoad sets the engine's kind from the local settings.
    erp = engine->erp();
  }
  // The allowed-entry scan without an upload filter; each started cycle runs it first, so counting
  // it counts cycles.
  std::string PreCheck() const {
    TTaveloMedicine filter;
    filter.allowFlag = "1";
    return MedicineLogQuerySql(erp, filter);
  }
  // The entry is already uploaded (uploadFlag "1"), so the catalogue upload finds nothing new to
  // post.
  void AllowOneEntry() {
    db.answers[PreCheck()] = MakeRows(kMedicineColumns, {{"1", "M1", "A", "", "", "", "", "1", "", "1", "", "", ""}});
  }
  // The stock scan finds one line, so the stock upload posts.
  void OneStockLine() {
    db.answers[StockSourceSql(erp, {})] =
        MakeRows({"stockId", "medicineCode", "medicineName", "medicineCommonName", "specification", "manufacturer",
                  "medicineUnit", "stockQuantity", "uploadFlag", "uploadTime", "uploadNote"},
                 {{"0", "M1", "A", "", "", "", "box", "1", "0", "", ""}});
  }
  // Number of times the allowed-entry check ran.
  int PreChecks() const {
    const auto q = db.Of("query");
    return static_cast<int>(std::count_if(q.begin(), q.end(), [&](const auto& c) { return c.sql == PreCheck(); }));
  }
  // The scans of the cycle body, in the order they ran.
  // Header scans count whole or as pages (adapters that honour the row
  // limit).
  std::vector<std::string> BodyScans() const {
    // Each query is matched against the five body scans in two forms, limit 0 for a whole read and
    // max(bound, kHeaderRowsPerRead) for a paged read; the first match names the scan, and queries
    // that match none are ignored.
    std::vector<std::string> out;
    const char* names[] = {"stock", "stock-in", "stock-out", "sale return", "sale"};
    for (const auto& c : db.Of("query"))
      for (const int limit : {0, std::max(engine->maxElementsPerPost(), kHeaderRowsPerRead)}) {
        const std::vector<std::string> scans = {
            StockSourceSql(erp, {}), StockInHeaderSourceSql(erp, WithFlag<TTaveloStockIn>(limit)),
            StockOutHeaderSourceSql(erp, WithFlag<TTaveloStockOut>(limit)),
            SaleOrderReturnedHeaderSourceSql(erp, WithFlag<TTaveloSaleOrderReturned>(limit)),
            SaleOrderHeaderSourceSql(erp, WithFlag<TTaveloSaleOrder>(limit))};
        bool found = false;
        for (std::size_t i = 0; i < scans.size() && !found; ++i)
          if (c.sql == scans[i]) {
            out.push_back(names[i]);
            found = true;
          }
        if (found) break;
      }
    return out;
  }
  // A filter for rows not yet uploaded with the given row limit; 0 gives the whole-read form.
  template <class R>
  static R WithFlag(int topCount = 0) {
    R r{};
    r.uploadFlag = "0";
    r.topCount = topCount;
    return r;
  }
};

const std::vector<std::string> kOrder = {"stock", "stock-in", "stock-out", "sale return", "sale"};

// With creating true start-up requests no token yet counts as authorized; the pharmacy kind
// enables the minute timer and the watchdog but not the business timer, and the status time has 14
// characters.
TEST_F(Cycle, StartUpAtCreationAsksNothingOfThePlatform) {
  Start("5");
  EXPECT_TRUE(engine->authorized());
  EXPECT_TRUE(platform.grants.empty());
  EXPECT_TRUE(engine->minuteTimerEnabled());
  EXPECT_FALSE(engine->pfTimerEnabled());
  EXPECT_TRUE(engine->dataTimerEnabled());
  EXPECT_EQ(engine->minuteLimit(), 5);
  EXPECT_EQ(engine->platform().pharmacyId, "P-7");
  EXPECT_EQ(engine->RzFieldStatus1(), " hydee - erpdb - Shop");
  EXPECT_EQ(engine->RzFieldStatusMsg(), "初始化加载！");
  EXPECT_EQ(engine->RzFieldStatusTime().size(), 14u);  // yy-MM-dd HH:mm
  ASSERT_FALSE(db.Of("open").empty());
  EXPECT_NE(db.Of("open")[0].sql.find("erpdb"), std::string::npos);
  EXPECT_TRUE(db.Queried(ServerTimeSql(erp)));
}

// A non-numeric, empty or missing minuteCount falls back to 180; NewEngine gives each case a fresh
// engine, and Start rewrites the settings answer.
TEST_F(Cycle, LimitComesFromMinuteCountOr180) {
  const std::pair<const char*, int> cases[] = {{"5", 5}, {"30", 30}, {"abc", 180}, {"", 180}, {"<absent>", 180}};
  for (const auto& [value, limit] : cases) {
    SCOPED_TRACE(value);
    NewEngine();
    Start(value);
    EXPECT_EQ(engine->minuteLimit(), limit);
  }
}

// With limit 5, five events only count up to 5; the sixth runs the cycle and resets the tick to 0,
// so each round grants one token and runs the five scans in order, and only the push status posts
// because the catalogue has nothing new.
TEST_F(Cycle, RunsAtTheEventAfterTheLimitAndAgainAfterAsMany) {
  Start("5");
  AllowOneEntry();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 5; ++i) engine->minuteTimerTimer();
    EXPECT_EQ(PreChecks(), round);
    EXPECT_EQ(engine->minuteTick(), 5);
    engine->minuteTimerTimer();  // the sixth
    EXPECT_EQ(PreChecks(), round + 1);
    EXPECT_EQ(engine->lastOutcome(), CycleOutcome::BodyRan);
    EXPECT_EQ(engine->minuteTick(), 0);
    EXPECT_TRUE(engine->minuteTimerEnabled());
    EXPECT_EQ(engine->RzFieldStatusMsg(), "定时上传结束！... 等待");
  }
  EXPECT_EQ(platform.grants, (std::vector<std::string>{"api_pharmacy", "api_pharmacy"}));
  EXPECT_EQ(BodyScans(), (std::vector<std::string>{"stock", "stock-in", "stock-out", "sale return", "sale", "stock",
                                                   "stock-in", "stock-out", "sale return", "sale"}));
  // The catalogue upload (nothing new: 1) and the push status check were the gates.
  EXPECT_EQ(platform.Endpoints(),
            (std::vector<Endpoint>{Endpoint::getPharmacyPushStatus, Endpoint::getPharmacyPushStatus}));
}

// Each case rebuilds the engine and clears the fakes, then sends three events with limit 1: the
// first counts, the next two are due; both checks run, no body scan runs, and the tick ends at 3,
// or at 1 when the token is refused.
TEST_F(Cycle, GatesHoldTheCycleBackAndRetryEveryMinute) {
  struct Case {
    const char* name;
    bool allowed;
    bool token;
    std::function<std::string(Endpoint, const std::string&)> answer;
    CycleOutcome outcome;
    int tickAfterTwo;  // from the limit 1
    std::vector<Endpoint> endpoints;
  };
  const auto refuse = [](Endpoint e) {
    return [e](Endpoint got, const std::string& body) {
      return got == e ? std::string(R"({"code":-1,"msg":"no"})") : ScriptedPlatform::Accept(body);
    };
  };
  const Case cases[] = {
      {"no allowed entry", false, true, nullptr, CycleOutcome::NoAllowedEntries, 3, {}},
      {"token refused", true, false, nullptr, CycleOutcome::TokenRefused, 1, {}},
      {"catalogue refused", true, true, refuse(Endpoint::pushPharmacyMedicine), CycleOutcome::GateRefused, 3,
       {Endpoint::pushPharmacyMedicine, Endpoint::pushPharmacyMedicine}},
      {"push status refused", true, true, refuse(Endpoint::getPharmacyPushStatus), CycleOutcome::GateRefused, 3,
       {Endpoint::getPharmacyPushStatus, Endpoint::getPharmacyPushStatus}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewEngine();
    db.answers.clear();
    db.calls.clear();
    platform.requests.clear();
    platform.grants.clear();
    Start("1");
    if (c.allowed) AllowOneEntry();
    // The catalogue upload scans with the uploadFlag filter too; giving it the entry gives the
    // refused post something to send.
    if (std::string(c.name) == "catalogue refused") {
      TTaveloMedicine filter;
      filter.allowFlag = "1";
      filter.uploadFlag = "0";
      db.answers[MedicineLogQuerySql(erp, filter)] = db.answers[PreCheck()];
    }
    platform.renewResult = c.token;
    platform.answer = c.answer;
    engine->minuteTimerTimer();  // 0 -> 1, counting
    engine->minuteTimerTimer();  // due
    engine->minuteTimerTimer();  // due again
    EXPECT_EQ(engine->lastOutcome(), c.outcome);
    EXPECT_EQ(engine->minuteTick(), c.tickAfterTwo);
    EXPECT_EQ(PreChecks(), 2);
    EXPECT_TRUE(BodyScans().empty());
    EXPECT_EQ(platform.Endpoints(), c.endpoints);
    EXPECT_EQ(platform.grants.size(), c.allowed ? 2u : 0u);
    if (!c.token) {
      EXPECT_EQ(engine->RzFieldStatusMsg(), "token refused");
    }
  }
  platform.renewResult = true;
}

TEST_F(Cycle, AnExceptionInTheBodySkipsTheRemainingUploadsOnly) {
  Start("1");
  AllowOneEntry();
  // Only the whole-read stock-out scan raises; the cycle still ends as BodyRan, resets the tick
  // and keeps the timer, and it records one failure with the upload name and a "raised: " reason.
  db.failContaining = StockOutHeaderSourceSql(erp, WithFlag<TTaveloStockOut>());
  engine->minuteTimerTimer();
  engine->minuteTimerTimer();
  EXPECT_EQ(engine->lastOutcome(), CycleOutcome::BodyRan);
  // The stock-out scan fails; sale return and sale are not tried.
  EXPECT_EQ(BodyScans(), (std::vector<std::string>{"stock", "stock-in", "stock-out"}));
  // The end of the cycle says which upload raised, and so does the error log.
  EXPECT_EQ(engine->RzFieldStatusMsg(), "定时上传结束！... 等待 (UploadStockOut scripted failure)");
  EXPECT_NE(DayLog("ErrorLog_").find("UploadStockOut scripted failure"), std::string::npos);
  const CycleReport& cycle = engine->lastCycle();
  ASSERT_EQ(cycle.failures.size(), 1u);
  EXPECT_EQ(cycle.failures[0].operation, "UploadStockOut");
  EXPECT_EQ(cycle.failures[0].reason, "raised: scripted failure");
  EXPECT_FALSE(cycle.Delivered());
  EXPECT_EQ(engine->minuteTick(), 0);
  EXPECT_TRUE(engine->minuteTimerEnabled());
}

// A refused stock post lets all five scans run; only UploadStock is recorded, with "not accepted:
// " and the reply.
TEST_F(Cycle, ARefusedUploadInTheBodyDoesNotStopTheOthers) {
  Start("1");
  AllowOneEntry();
  OneStockLine();
  platform.answer = [](Endpoint e, const std::string& body) {
    return e == Endpoint::pushPharmacyStock ? std::string(R"({"code":-1,"msg":"no"})") : ScriptedPlatform::Accept(body);
  };
  engine->minuteTimerTimer();
  engine->minuteTimerTimer();
  EXPECT_EQ(BodyScans(), kOrder);
  // Only the refused stock upload is named; the others delivered.
  const CycleReport& cycle = engine->lastCycle();
  ASSERT_EQ(cycle.failures.size(), 1u);
  EXPECT_EQ(cycle.failures[0].operation, "UploadStock");
  EXPECT_EQ(cycle.failures[0].reason, R"(not accepted: {"code":-1,"msg":"no"})");
}

// The observer sees the start event and then the end event.
TEST_F(Cycle, ACycleThatDeliversEverythingSaysSo) {
  Start("1");
  AllowOneEntry();
  std::vector<bool> started;
  engine->SetCycleObserver([&](const CycleEvent& event) { started.push_back(event.started); });
  engine->minuteTimerTimer();
  engine->minuteTimerTimer();
  EXPECT_TRUE(engine->lastCycle().Delivered());
  EXPECT_EQ(started, (std::vector<bool>{true, false}));
}

// A stop requested during the stock post ends the body after that upload; the cycle reports
// stopped and not delivered, and even after UploadNow the next event gives Stopped without
// scanning.
TEST_F(Cycle, AStopRequestEndsTheBodyBetweenUploadsAndStartsNoCycle) {
  Start("1");
  AllowOneEntry();
  OneStockLine();
  // The stop arrives while the stock upload posts.
  platform.answer = [this](Endpoint e, const std::string& body) {
    if (e == Endpoint::pushPharmacyStock) engine->RequestStop();
    return ScriptedPlatform::Accept(body);
  };
  engine->minuteTimerTimer();
  engine->minuteTimerTimer();
  EXPECT_EQ(BodyScans(), (std::vector<std::string>{"stock"}));
  EXPECT_TRUE(engine->lastCycle().stopped);
  EXPECT_FALSE(engine->lastCycle().Delivered());
  engine->UploadNow();
  engine->minuteTimerTimer();
  EXPECT_EQ(engine->lastOutcome(), CycleOutcome::Stopped);
  EXPECT_EQ(BodyScans(), (std::vector<std::string>{"stock"}));
}

// A failing allowed-entry check gives ConnectionLost and its status text, and the tick is not
// reset: it stays at 2.
TEST_F(Cycle, APreCheckThatFailsShowsTheConnectionText) {
  Start("1");
  db.failContaining = PreCheck();
  engine->minuteTimerTimer();
  engine->minuteTimerTimer();
  EXPECT_EQ(engine->lastOutcome(), CycleOutcome::ConnectionLost);
  EXPECT_EQ(engine->RzFieldStatusMsg(), "连接 本店数据库断开，测试连接中。。。");
  EXPECT_EQ(engine->minuteTick(), 2);
}

// Ordinal 3 is the MySQL kind and runs the same five scans in the same order.
TEST_F(Cycle, MySqlRunsTheSameFiveUploads) {
  Start("1", 3);  // nfky
  ASSERT_EQ(DialectOf(erp.dbType), Dialect::MySql);
  AllowOneEntry();
  engine->minuteTimerTimer();
  engine->minuteTimerTimer();
  EXPECT_EQ(engine->lastOutcome(), CycleOutcome::BodyRan);
  EXPECT_EQ(BodyScans(), kOrder);
}

// A dbType outside both dialect groups still lets the tick count to 200, but no database call is
// ever made.
TEST_F(Cycle, AKindOutsideBothGroupsNeverStartsACycle) {
  TTaveloErp odd = GetErpKind(4);
  odd.dbType = "oracle";
  engine->Configure(odd, "DSN=x");
  for (int i = 0; i < 200; ++i) engine->minuteTimerTimer();
  EXPECT_EQ(engine->minuteTick(), 200);
  EXPECT_TRUE(db.calls.empty());
  EXPECT_EQ(engine->lastOutcome(), CycleOutcome::KindNotSupported);
}

// With failOpen the start-up shows the failure text, stays unauthorized and leaves only the
// watchdog on; once the open works, a watchdog event repeats the start-up, this time with an
// api_pharmacy grant.
TEST_F(Cycle, AFailedConnectionAtStartUpLeavesOnlyTheWatchdog) {
  db.failOpen = true;
  Start("5");
  EXPECT_EQ(engine->RzFieldStatus1(), "erpdb 失败! 服务器地址未能连接！。。。");
  EXPECT_FALSE(engine->authorized());
  EXPECT_FALSE(engine->minuteTimerEnabled());
  EXPECT_TRUE(engine->dataTimerEnabled());

  // Ten minutes later the database is back: the watchdog repeats the start-up.
  db.failOpen = false;
  engine->dataTimerTimer();
  EXPECT_TRUE(engine->authorized());
  EXPECT_TRUE(engine->minuteTimerEnabled());
  EXPECT_EQ(platform.grants, (std::vector<std::string>{"api_pharmacy"}));
}

// With creating false, start-up asks for a token; each watchdog event while refused asks again,
// and once authorized it runs only the server time query, whose failure shows the text and keeps
// the watchdog on.
TEST_F(Cycle, WatchdogRepeatsTheStartUpOnlyWhileNotAuthorized) {
  platform.renewResult = false;
  Start("5", 4, false);
  EXPECT_FALSE(engine->authorized());
  EXPECT_FALSE(engine->minuteTimerEnabled());
  EXPECT_EQ(platform.grants.size(), 1u);

  engine->dataTimerTimer();  // still refused
  EXPECT_EQ(platform.grants.size(), 2u);
  EXPECT_FALSE(engine->minuteTimerEnabled());
  EXPECT_TRUE(engine->dataTimerEnabled());

  platform.renewResult = true;
  engine->dataTimerTimer();
  EXPECT_EQ(platform.grants.size(), 3u);
  EXPECT_TRUE(engine->authorized());
  EXPECT_TRUE(engine->minuteTimerEnabled());

  db.calls.clear();
  engine->dataTimerTimer();  // authorized: only the time query
  EXPECT_EQ(platform.grants.size(), 3u);
  ASSERT_EQ(db.calls.size(), 1u);
  EXPECT_EQ(db.calls[0].sql, ServerTimeSql(erp));

  db.failContaining = ServerTimeSql(erp);
  engine->dataTimerTimer();
  EXPECT_EQ(engine->RzFieldStatusMsg(), "连接本地数据库 断开，(10min)正在测试连接... ");
  EXPECT_TRUE(engine->dataTimerEnabled());
  platform.renewResult = true;
}

// Ordinal 0 gives no kind: the watchdog starts disabled, and an event makes no database call but
// enables it again.
TEST_F(Cycle, WatchdogWithoutAnErpKindOnlyReenablesItself) {
  Start("5", 0);
  EXPECT_FALSE(engine->dataTimerEnabled());
  db.calls.clear();
  engine->dataTimerTimer();
  EXPECT_TRUE(db.calls.empty());
  EXPECT_TRUE(engine->dataTimerEnabled());
}

// UploadNow sets the tick to the limit plus one (180 to 181), moves the token expiry to now and
// the refresh expiry to 24 hours after it, so the next event runs the body with a refreshed token.
TEST_F(Cycle, UploadNowMakesTheNextEventDueAndTheNextRenewalRefresh) {
  Start("180");
  engine->platform().token = "T";
  engine->platform().tokenExpiration = Now() + std::chrono::hours(2);
  engine->platform().refreshExpiration = Now() + std::chrono::hours(100);
  const TimePoint before = Now();
  engine->UploadNow();
  EXPECT_EQ(engine->minuteTick(), 181);
  EXPECT_EQ(engine->RzFieldStatusMsg(), " 立即上传 马上开始。。。");
  EXPECT_GE(engine->platform().tokenExpiration, before);
  EXPECT_LE(engine->platform().tokenExpiration, Now());
  EXPECT_EQ(engine->platform().refreshExpiration - engine->platform().tokenExpiration, std::chrono::hours(24));

  AllowOneEntry();
  engine->minuteTimerTimer();
  EXPECT_EQ(engine->lastOutcome(), CycleOutcome::BodyRan);
}

// Without a kind neither timer runs, so UploadNow changes no tick and only shows the text.
TEST_F(Cycle, UploadNowWithoutACycleTimerOnlyShowsTheText) {
  Start("180", 0);
  engine->UploadNow();
  EXPECT_EQ(engine->minuteTick(), 0);
  EXPECT_EQ(engine->pfTick(), 0);
  EXPECT_EQ(engine->RzFieldStatusMsg(), " 立即上传 马上开始。。。");
}

// Ordinal 10 enables only the business timer with the limit of 7 from minuteCount, so UploadNow
// sets pfTick to 8.
TEST_F(Cycle, TheBusinessKindStartsOnlyTheBusinessTimer) {
  Start("7", 10);
  EXPECT_TRUE(engine->pfTimerEnabled());
  EXPECT_FALSE(engine->minuteTimerEnabled());
  EXPECT_EQ(engine->pfLimit(), 7);
  engine->UploadNow();
  EXPECT_EQ(engine->pfTick(), 8);
  EXPECT_EQ(engine->minuteTick(), 0);
}

}  // namespace
}  // namespace tavelo::testing
