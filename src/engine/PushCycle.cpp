// Start-up sequence, the two push cycles, the connection watchdog and the
// immediate upload.
#include <chrono>

#include "engine/PushEngine.h"
#include "model/SqlText.h"
#include "store/UnitTaveloPlatform.h"
#include "util/Clock.h"

namespace tavelo {

namespace {

// "yy-MM-dd HH:mm"
std::string ShortTime() { return FormatLocalDateTime(Now()).substr(2, 14); }

constexpr const char* kCycleStarted = "定时上传开始！...";
constexpr const char* kCycleEndedPharmacy = "定时上传结束！... 等待";
constexpr const char* kCycleEndedBusiness = "定时上传结束！...等待";
constexpr const char* kPharmacyGateLost = "连接 本店数据库断开，测试连接中。。。";
constexpr const char* kBusinessGateLost = "连接 商业数据库断开，测试连接中。。。";
constexpr const char* kWatchdogLost = "连接本地数据库 断开，(10min)正在测试连接... ";

}  // namespace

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
    case CycleOutcome::BodyRan:
      return "the cycle ran";
  }
  return "";
}

PushEngine::PushEngine(db::Database& database, PlatformAccess platform)
    : db_(database), access_(std::move(platform)), platform_(DefaultPlatform()) {}

void PushEngine::Configure(const TTaveloErp& erp, const std::string& connectionText) {
  erp_ = erp;
  connectionText_ = connectionText;
}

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
  SetStatus(StatusField::RzFieldStatusTime, ShortTime());
  SetStatus(StatusField::RzFieldStatusMsg, "初始化加载！");
  minuteTimerEnabled_ = false;
  pfTimerEnabled_ = false;
  minuteTick_ = 0;
  minuteLimit_ = 180;
  pfTick_ = 0;
  pfLimit_ = 180;
  authorized_ = false;

  db_.Close();
  connectionText_.clear();
  erp_ = ErpFromLocalSettings(local_);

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
        ADOConnection1ExecuteComplete(e);
        throw;
      }
      if (creating) {
        authorized_ = true;  // the first token comes with the first cycle
      } else {
        authorized_ = access_.renewToken(platform_, erp_.ordinal == kBusinessOrdinal ? kGrantBusiness : kGrantPharmacy,
                                         [this](const std::string& text) {
                                           SetStatus(StatusField::RzFieldStatusMsg, text);
                                         });
      }
      SetStatus(StatusField::RzFieldStatus1,
                " " + erp_.code + " - " + erp_.dbName + " - " + platform_.pharmacyName);
    }
  }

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
  const int due = MinuteCountValue(platform_.minuteCount) + 1;
  if (pfTimerEnabled_) pfTick_ = due;
  if (minuteTimerEnabled_) minuteTick_ = due;
  SetStatus(StatusField::RzFieldStatusMsg, " 立即上传 马上开始。。。");
}

// ---------------------------------------------------------------------------
// Cycles

void PushEngine::CycleBody(bool business) {
  SetStatus(StatusField::RzFieldStatusTime, ShortTime());
  SetStatus(StatusField::RzFieldStatusMsg, kCycleStarted);
  bool& timer = business ? pfTimerEnabled_ : minuteTimerEnabled_;
  timer = false;
  // Refusals are results, not exceptions; an exception (a scan that fails)
  // leaves the rest of the cycle for the next one.
  try {
    if (business) {
      UploadBusinessStock();
      UploadBusinessStockIn();
      UploadBusinessStockOut();
      UploadBusinessSaleOrderReturned();
      UploadBusinessSaleOrder();
    } else {
      UploadStock();
      UploadStockIn();
      UploadStockOut();
      UploadSaleOrderReturned();
      UploadSaleOrder();
    }
  } catch (...) {
  }
  timer = true;
  SetStatus(StatusField::RzFieldStatusMsg, business ? kCycleEndedBusiness : kCycleEndedPharmacy);
  (business ? pfTick_ : minuteTick_) = 0;
  lastOutcome_ = CycleOutcome::BodyRan;
}

void PushEngine::minuteTimerTimer() { TimerEvent(false); }
void PushEngine::pfTimerTimer() { TimerEvent(true); }

// One event of either mode's cycle timer: count, or run the pre-check, the
// token renewal and the mode's gates, then the cycle body.
void PushEngine::TimerEvent(bool business) {
  int& tick = business ? pfTick_ : minuteTick_;
  if (tick < (business ? pfLimit_ : minuteLimit_)) {
    lastOutcome_ = CycleOutcome::Counting;
    ++tick;
    return;
  }
  // Business mode runs on SQL Server only.
  const Dialect dialect = DialectOf(erp_.dbType);
  if (business ? dialect != Dialect::MsSql : dialect == Dialect::None) {
    lastOutcome_ = CycleOutcome::KindNotSupported;
    ++tick;
    return;
  }
  try {
    TTaveloMedicine filter;
    filter.allowFlag = "1";
    const std::string preCheck = MedicineLogQuerySql(erp_, filter);
    EnsureConnected();
    const std::size_t allowed = IsBlank(preCheck) ? 0 : Query(preCheck).size();
    if (allowed > 0) {
      if (!access_.renewToken(platform_, business ? kGrantBusiness : kGrantPharmacy, [this](const std::string& text) {
            SetStatus(StatusField::RzFieldStatusMsg, text);
          })) {
        lastOutcome_ = CycleOutcome::TokenRefused;
        return;  // the counter stays: the next event tries again
      }
      bool gatesPassed = false;
      if (business) {
        // Both always run, pharmacies first.
        const int pharmacies = UploadBusinessPharmacy();
        const int medicines = UploadBusinessMedicine();
        gatesPassed = pharmacies > 0 && medicines > 0 && CheckBusinessPushStatus();
      } else {
        gatesPassed = UploadMedicine() > 0 && CheckPushStatus();
      }
      if (gatesPassed) {
        CycleBody(business);
        return;
      }
      lastOutcome_ = CycleOutcome::GateRefused;
    } else {
      lastOutcome_ = CycleOutcome::NoAllowedEntries;
    }
  } catch (...) {
    SetStatus(StatusField::RzFieldStatusMsg, business ? kBusinessGateLost : kPharmacyGateLost);
    lastOutcome_ = CycleOutcome::ConnectionLost;
  }
  ++tick;
}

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
