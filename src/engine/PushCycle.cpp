// Start-up sequence, the two push cycles, the connection watchdog and the
// immediate upload.
#include <chrono>

#include "engine/PushEngine.h"
#include "engine/AgentState.h"
#include "engine/Preparation.h"
#include "engine/PushLock.h"
#include "engine/Retention.h"
#include "model/SqlText.h"
#include "store/UnitTaveloPlatform.h"
#include "util/Clock.h"
#include "util/DayLog.h"

namespace tavelo {

namespace {

// "yy-MM-dd HH:mm"
std::string ShortTime() { return FormatLocalDateTime(Now()).substr(2, 14); }

// Texts passed to SetStatus; CycleBody appends a step's error to the matching end text.
constexpr const char* kCycleStarted = "定时上传开始！...";
constexpr const char* kCycleEndedPharmacy = "定时上传结束！... 等待";
constexpr const char* kCycleEndedBusiness = "定时上传结束！...等待";
constexpr const char* kPharmacyGateLost = "连接 本店数据库断开，测试连接中。。。";
constexpr const char* kBusinessGateLost = "连接 商业数据库断开，测试连接中。。。";
constexpr const char* kWatchdogLost = "连接本地数据库 断开，(10min)正在测试连接... ";

}  // namespace

// Turns each outcome into an English sentence for reports; the final empty string covers a value
// outside the enumerators.
const char* CycleOutcomeText(CycleOutcome outcome) {
  switch (outcome) {
    case CycleOutcome::None:
      return "no timer event yet";
    case CycleOutcome::Counting:
      return "not due yet";
    case CycleOutcome::KindNotSupported:
      return "the database kind of the configured ERP kind cannot run this cycle";
    case CycleOutcome::NoAllowedEntries:
      return "no catalogue entry is allowed for upload";
    case CycleOutcome::TokenRefused:
      return "the platform token could not be renewed";
    case CycleOutcome::GateRefused:
      return "the catalogue upload or the push status check held the cycle back";
    case CycleOutcome::ConnectionLost:
      return "the database connection failed";
    case CycleOutcome::LockBusy:
      return "another agent is uploading from this database";
    case CycleOutcome::BodyRan:
      return "the cycle ran";
    case CycleOutcome::Stopped:
      return "the agent is stopping";
  }
  return "";
}

// The database is held by reference and must outlive the engine; platform_ starts from
// DefaultPlatform() until settings are loaded into it.
PushEngine::PushEngine(db::Database& database, PlatformAccess platform)
    : db_(database), access_(std::move(platform)), platform_(DefaultPlatform()) {}

// Only stores the ERP and connection text and opens nothing, so callers such as RunPreview open
// the database themselves.
void PushEngine::Configure(const TTaveloErp& erp, const std::string& connectionText) {
  erp_ = erp;
  connectionText_ = connectionText;
}

// Keeps the latest text of each of the three fields and forwards it to the sink when one is set.
void PushEngine::SetStatus(StatusField field, const std::string& text) {
  switch (field) {
    case StatusField::RzFieldStatusMsg:
      statusMsg_ = text;
      break;
    case StatusField::RzFieldStatusTime:
      statusTime_ = text;
      break;
    case StatusField::RzFieldStatus1:
      status1_ = text;
      break;
  }
  if (statusSink_) statusSink_(field, text);
}

// ---------------------------------------------------------------------------
// Start-up and the immediate upload

void PushEngine::InitialLoad(bool creating) {
  // Both cycle timers are switched off with tick 0 and limit 180, and authorization is cleared
  // before anything can fail, so an early return leaves no cycle running.
  SetStatus(StatusField::RzFieldStatusTime, ShortTime());
  SetStatus(StatusField::RzFieldStatusMsg, "初始化加载！");
  minuteTimerEnabled_ = false;
  pfTimerEnabled_ = false;
  minuteTick_ = 0;
  minuteLimit_ = 180;
  pfTick_ = 0;
  pfLimit_ = 180;
  authorized_ = false;

  // Closes any earlier connection and reloads the ERP and agent options from local settings, so
  // each call starts fresh.
  db_.Close();
  connectionText_.clear();
  erp_ = ErpFromLocalSettings(local_);
  const AgentOptions options = ReadAgentOptions();
  maxElementsPerPost_ = options.maxElementsPerPost;
  isolation_.enabled = options.isolateRefused;
  isolation_.extraRequests = options.isolateExtraRequests;
  isolation_.retryHours = options.heldRetryHours;
  keepStockHistoryDays_ = options.keepStockHistoryDays;

  // With ordinal 0 nothing connects, authorized_ stays false, and no timer is enabled, not even
  // the data timer.
  if (erp_.ordinal != 0) {
    dataTimerEnabled_ = true;
    if (DialectOf(erp_.dbType) != Dialect::None) {
      try {
        connectionText_ = OdbcConnectionString(erp_, odbcOptions_);
        db_.Open(connectionText_);
      } catch (const std::exception&) {
        SetStatus(StatusField::RzFieldStatus1, erp_.dbName + " 失败! 服务器地址未能连接！。。。");
        return;
      }
      Query(ServerTimeSql(erp_));
      try {
        LoadPlatformSettings(db_, erp_, platform_);
      } catch (const db::DbError& e) {
        // A database error while loading platform settings is passed to
        // ADOConnection1ExecuteComplete and then rethrown to the caller.
        ADOConnection1ExecuteComplete(e);
        throw;
      }
      // A log store made by an earlier version gets its indexes now.
      if (UpgradeLogStore(db_, erp_).lostConnection && db_.IsOpen()) db_.Close();
      if (creating) {
        authorized_ = true;  // the first token comes with the first cycle
      } else {
        // The renewal's result decides authorization, and its messages go to the status message
        // field.
        authorized_ = access_.renewToken(platform_, erp_.ordinal == kBusinessOrdinal ? kGrantBusiness : kGrantPharmacy,
                                         [this](const std::string& text) {
                                           SetStatus(StatusField::RzFieldStatusMsg, text);
                                         });
      }
      SetStatus(StatusField::RzFieldStatus1,
                " " + erp_.code + " - " + erp_.dbName + " - " + platform_.pharmacyName);
    }
  }

  // Only an authorized start enables a timer: the business ordinal gets the platform timer, any
  // other ordinal the minute timer, each with a limit taken from the platform's minute count.
  if (!authorized_) return;
  if (erp_.ordinal == kBusinessOrdinal) {
    pfLimit_ = MinuteCountValue(platform_.minuteCount);
    pfTimerEnabled_ = true;
  } else {
    minuteLimit_ = MinuteCountValue(platform_.minuteCount);
    minuteTimerEnabled_ = true;
  }
}

void PushEngine::UploadNow() {
  if (!platform_.token.empty()) {
    // The next renewal refreshes the token instead of trusting it.
    const TimePoint now = Now();
    platform_.tokenExpiration = now;
    platform_.refreshExpiration = now + std::chrono::hours(24);
  }
  // One past the limit, so the next event of the enabled timer passes the tick check at once; e.g.
  // a minute count of 30 sets the tick to 31.
  const int due = MinuteCountValue(platform_.minuteCount) + 1;
  if (pfTimerEnabled_) pfTick_ = due;
  if (minuteTimerEnabled_) minuteTick_ = due;
  SetStatus(StatusField::RzFieldStatusMsg, " 立即上传 马上开始。。。");
}

// ---------------------------------------------------------------------------
// Cycles

void PushEngine::CycleBody(bool business) {
  using Step = int (PushEngine::*)();
  // Each mode's five uploads in a fixed order, stock first and sales last; operation names the
  // step in failure reports and the error log.
  struct NamedStep {
    const char* operation;
    Step run;
  };
  static constexpr NamedStep kPharmacySteps[] = {
      {"UploadStock", &PushEngine::UploadStock},
      {"UploadStockIn", &PushEngine::UploadStockIn},
      {"UploadStockOut", &PushEngine::UploadStockOut},
      {"UploadSaleOrderReturned", &PushEngine::UploadSaleOrderReturned},
      {"UploadSaleOrder", &PushEngine::UploadSaleOrder},
  };
  static constexpr NamedStep kBusinessSteps[] = {
      {"UploadBusinessStock", &PushEngine::UploadBusinessStock},
      {"UploadBusinessStockIn", &PushEngine::UploadBusinessStockIn},
      {"UploadBusinessStockOut", &PushEngine::UploadBusinessStockOut},
      {"UploadBusinessSaleOrderReturned", &PushEngine::UploadBusinessSaleOrderReturned},
      {"UploadBusinessSaleOrder", &PushEngine::UploadBusinessSaleOrder},
  };

  SetStatus(StatusField::RzFieldStatusTime, ShortTime());
  SetStatus(StatusField::RzFieldStatusMsg, kCycleStarted);
  // The mode's timer flag is off while the body runs and is set again at the end, even after a
  // step fails.
  bool& timer = business ? pfTimerEnabled_ : minuteTimerEnabled_;
  timer = false;
  // Set before the body, so the observer's start notice and the state file report BodyRan even
  // when a step then fails.
  lastCycle_.outcome = CycleOutcome::BodyRan;
  if (cycleObserver_) cycleObserver_({true, lastCycle_});

  // Refusals are results, not exceptions; an exception (a scan that fails)
  // leaves the rest of the cycle for the next one, and says so.
  std::string error;
  inBody_ = true;
  // A stop request between steps ends the loop and marks the report stopped; the first exception
  // also ends it, so the later steps wait for the next cycle.
  for (const NamedStep& step : business ? kBusinessSteps : kPharmacySteps) {
    if (StopRequested()) {
      lastCycle_.stopped = true;
      break;
    }
    try {
      (this->*step.run)();
    } catch (const std::exception& e) {
      error = std::string(step.operation) + " " + e.what();
      lastCycle_.failures.push_back({step.operation, std::string("raised: ") + e.what()});
      WriteErrorLog(error);
      break;
    }
  }
  // inBody_ covers only the upload steps, not the stock-history pruning after them.
  inBody_ = false;
  // After the uploads, each committed: old stock figures leave the history.
  if (keepStockHistoryDays_ > 0 && !lastCycle_.stopped && db_.IsOpen())
    PruneStockHistory(db_, erp_, keepStockHistoryDays_, [this] { return StopRequested(); });

  // The flag goes back on and the tick is reset below, so the next cycle waits out a full limit of
  // events.
  timer = true;
  std::string ended = business ? kCycleEndedBusiness : kCycleEndedPharmacy;
  if (!error.empty()) ended += " (" + error + ")";
  SetStatus(StatusField::RzFieldStatusMsg, ended);
  (business ? pfTick_ : minuteTick_) = 0;
  // The observer's end notice carries the finished report, including any failure and the stop
  // mark.
  if (cycleObserver_) cycleObserver_({false, lastCycle_});
}

// Clears both tokens and their expiries, so the next renewal cannot reuse any of them.
void PushEngine::ForgetToken() {
  platform_.token.clear();
  platform_.tokenExpiration = {};
  platform_.refreshToken.clear();
  platform_.refreshExpiration = {};
}

// false selects the pharmacy minute timer and true the business platform timer.
void PushEngine::minuteTimerTimer() { TimerEvent(false); }
void PushEngine::pfTimerTimer() { TimerEvent(true); }

// Without a state file path nothing is written; a write failure goes to the error log and is not
// thrown.
void PushEngine::WriteStateFile() {
  if (stateFile_.empty()) return;
  try {
    WriteAgentState(*this, stateFile_);
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("状态文件 ") + e.what());
  }
}

// Every event that was due is a cycle for the state file, whether its
// gates let the body run or not.
void PushEngine::TimerEvent(bool business) {
  // The start time is taken before the event runs. Counting and Stopped events leave the earlier
  // times and the state file untouched, while every other outcome, gated or run, rewrites them.
  const std::string start = FormatLocalDateTime(Now());
  TimerEventDue(business);
  if (lastCycle_.outcome == CycleOutcome::Counting || lastCycle_.outcome == CycleOutcome::Stopped) return;
  cycleStart_ = start;
  cycleEnd_ = FormatLocalDateTime(Now());
  WriteStateFile();
}

// One event of either mode's cycle timer: count, or run the pre-check, the
// token renewal and the mode's gates, then the cycle body.
void PushEngine::TimerEventDue(bool business) {
  // Each event starts from a fresh report, so the outcome describes this event only.
  lastCycle_ = CycleReport{};
  lastCycle_.business = business;
  if (StopRequested()) {
    lastCycle_.outcome = CycleOutcome::Stopped;
    return;
  }
  int& tick = business ? pfTick_ : minuteTick_;
  // With limit 180 and tick 0, events 1 to 180 only raise the tick, and event 181 goes on to the
  // checks.
  if (tick < (business ? pfLimit_ : minuteLimit_)) {
    lastCycle_.outcome = CycleOutcome::Counting;
    ++tick;
    return;
  }
  // Business mode runs on SQL Server only.
  const Dialect dialect = DialectOf(erp_.dbType);
  // Business mode needs SQL Server, pharmacy mode any known dialect; the tick still rises, so each
  // later event checks again.
  if (business ? dialect != Dialect::MsSql : dialect == Dialect::None) {
    lastCycle_.outcome = CycleOutcome::KindNotSupported;
    ++tick;
    return;
  }
  try {
    TTaveloMedicine filter;
    filter.allowFlag = "1";
    // The pre-check counts allowed catalogue entries; blank SQL counts as none and leads to
    // NoAllowedEntries.
    const std::string preCheck = MedicineLogQuerySql(erp_, filter);
    EnsureConnected();
    const std::size_t allowed = IsBlank(preCheck) ? 0 : Query(preCheck).size();
    if (allowed > 0) {
      // One agent at a time uploads from a database; the other skips this
      // event and tries again at the next.
      if (!TakePushLock()) {
        SetStatus(StatusField::RzFieldStatusMsg, kPushLockBusy);
        WriteErrorLog(kPushLockBusy);
        lastCycle_.outcome = CycleOutcome::LockBusy;
        ++tick;
        return;
      }
      // held lives until this branch ends, so it covers the token renewal, the gate uploads and
      // the body.
      const CycleLock held(*this);
      if (!access_.renewToken(platform_, business ? kGrantBusiness : kGrantPharmacy, [this](const std::string& text) {
            SetStatus(StatusField::RzFieldStatusMsg, text);
          })) {
        lastCycle_.outcome = CycleOutcome::TokenRefused;
        return;  // the counter stays: the next event tries again
      }
      bool gatesPassed = false;
      if (business) {
        // Both always run, pharmacies first.
        const int pharmacies = UploadBusinessPharmacy();
        const int medicines = UploadBusinessMedicine();
        // The status check runs only when both uploads returned above 0, by short-circuit.
        gatesPassed = pharmacies > 0 && medicines > 0 && CheckBusinessPushStatus();
      } else {
        // The catalogue upload must return above 0 before the push status check runs.
        gatesPassed = UploadMedicine() > 0 && CheckPushStatus();
      }
      if (gatesPassed) {
        CycleBody(business);
        // This return skips the final ++tick because CycleBody has already reset the tick to 0.
        return;
      }
      lastCycle_.outcome = CycleOutcome::GateRefused;
    } else {
      lastCycle_.outcome = CycleOutcome::NoAllowedEntries;
    }
  } catch (...) {
    // Anything thrown here is reported as a lost connection, including whatever CycleBody throws
    // outside its own step catch.
    SetStatus(StatusField::RzFieldStatusMsg, business ? kBusinessGateLost : kPharmacyGateLost);
    lastCycle_.outcome = CycleOutcome::ConnectionLost;
  }
  // Gate refusals, no allowed entries and lost connections all raise the tick, which keeps it at
  // or past the limit, so the next event tries again.
  ++tick;
}

// The watchdog's flag is off while it probes and back on afterwards, whatever happened. It probes
// with the server-time query and repeats InitialLoad when the start-up never authorized. Any
// failure only shows the watchdog text.
void PushEngine::dataTimerTimer() {
  dataTimerEnabled_ = false;
  if (erp_.ordinal != 0) {
    try {
      EnsureConnected();
      Query(ServerTimeSql(erp_));
      if (!authorized_) InitialLoad(false);
    } catch (...) {
      SetStatus(StatusField::RzFieldStatusMsg, kWatchdogLost);
    }
  }
  dataTimerEnabled_ = true;
}

}  // namespace tavelo
