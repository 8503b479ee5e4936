// The push engine: the uploads of both modes, the timed cycles, the start-up
// sequence and the immediate upload. It owns no timer and never sleeps:
// whoever drives it calls minuteTimerTimer / pfTimerTimer every 60 s and
// dataTimerTimer every 600 s while the matching *TimerEnabled() is true.
//
// Threads: a PushEngine and the Database it borrows belong to the one thread
// that calls it (the command's, or the desktop program's engine worker);
// only RequestStop may be called from another thread. The Database must
// outlive the engine and serve no other user while the engine may run: an
// upload's transaction is on it. Every upload, timer event, InitialLoad and
// dataTimerTimer blocks on the database and on the platform (each exchange
// bounded by the transport's time-outs); the sinks and observers are called
// on the engine's thread, from inside those calls.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/Settings.h"
#include "db/Database.h"
#include "model/UnitTaveloType.h"
#include "platform/UnitTaveloPharmacy.h"
#include "store/Connection.h"

namespace tavelo {

// The platform operations the engine posts to.
enum class Endpoint {
  pushPharmacyMedicine,
  getPharmacyPushStatus,
  pushPharmacyStock,
  pushPharmacyStockin,
  pushPharmacyReturned,
  pushPharmacyOrder,
  pushPharmacyOrderReturned,
  pushBusinessPharmacy,
  pushBusinessMedicine,
  getBusinessPushStatus,
  pushBusinessStock,
  pushBusinessStockin,
  pushBusinessReturned,
  pushBusinessOrder,
  pushBusinessOrderReturned,
};
const char* EndpointName(Endpoint endpoint);

// How the engine reaches the platform; tests put a scripted platform here.
struct PlatformAccess {
  // Returns the result envelope text; the real one never throws.
  std::function<std::string(Endpoint, const std::string& baseUrl, const std::string& body, const std::string& token)>
      post;
  std::function<bool(TTaveloPlatform&, const std::string& grantType, const StatusSink& status)> renewToken;
};
// The platform client of this program.
PlatformAccess RealPlatformAccess(const TransportOptions& options = {});

// The three status fields the engine writes.
enum class StatusField { RzFieldStatusMsg, RzFieldStatusTime, RzFieldStatus1 };
using EngineStatusSink = std::function<void(StatusField, const std::string&)>;

// What one upload did, for callers that print or count it.
// An upload may send several requests (at most maxElementsPerPost elements
// each); the counts are those of all of them.
struct UploadReport {
  std::string operation;  // "UploadStockIn", ...
  int documents = 0;      // elements of the bodies (documents, entries, stock lines)
  int lines = 0;          // line objects of document bodies; elements otherwise
  int requests = 0;       // requests posted
  bool posted = false;
  std::string answer;     // the last envelope, when posted
  int result = 0;
  // Why nothing was delivered, when it was not: the platform did not accept
  // the body, accepted it but it could not be recorded, or the post failed.
  // Empty when delivered or when there was nothing to send.
  std::string failure;
  // Documents the platform refused alone while others of the upload were
  // accepted: held, left out of later requests (see taveloHeld).
  int held = 0;
  // Requests beyond the bounded ones: halves of refused requests and held
  // documents tried again alone.
  int extraRequests = 0;
};
using UploadObserver = std::function<void(const UploadReport&)>;

// How the last cycle event ended.
enum class CycleOutcome {
  None,              // no event yet
  Counting,          // below the threshold
  KindNotSupported,  // database kind outside the groups of the mode
  NoAllowedEntries,  // pre-check found no allowed catalogue entry
  TokenRefused,      // RenewToken false
  GateRefused,       // catalogue/pharmacy upload or push status check held the cycle back
  ConnectionLost,    // the pre-check or a gate raised
  LockBusy,          // another agent held the database's push lock
  BodyRan,           // the uploads ran
  Stopped,           // a stop was requested before the event
};
const char* CycleOutcomeText(CycleOutcome outcome);

// An upload of a cycle body that did not deliver.
struct UploadFailure {
  std::string operation;  // "UploadSaleOrder"
  std::string reason;
};

// What the last cycle event did.
struct CycleReport {
  CycleOutcome outcome = CycleOutcome::None;
  bool business = false;
  // Uploads of the body that were refused, failed, or raised; an upload that
  // raised ends the body, the later ones wait for the next cycle.
  std::vector<UploadFailure> failures;
  bool stopped = false;  // a stop request ended the body before its last upload
  // The body ran and every upload was accepted or had nothing to send.
  bool Delivered() const { return outcome == CycleOutcome::BodyRan && failures.empty() && !stopped; }
};

// A cycle body starts (started, the report still empty) or has ended.
struct CycleEvent {
  bool started = false;
  CycleReport report;
};
using CycleObserver = std::function<void(const CycleEvent&)>;

// One request an upload would post, caught instead of posted (preview).
struct PreviewRequest {
  std::string operation;  // "UploadSaleOrder"
  Endpoint endpoint;
  std::string body;  // byte for byte what the platform would receive
  int documents = 0;
  int lines = 0;
};
using PreviewSink = std::function<void(const PreviewRequest&)>;

// Isolation of refused documents: a refused request of several documents is
// sent again in halves, within extraRequests per upload and cycle, until the
// documents the platform refuses alone are found; those are held when the
// upload had a request accepted. A held document is tried again alone after
// retryHours, or at the next cycle once released.
struct IsolationOptions {
  bool enabled = true;
  int extraRequests = 32;
  int retryHours = 24;
};

// What the agent last saw of one upload, for its state file.
struct UploadFacts {
  std::string lastAcceptedTime;  // "YYYY-MM-DD HH:MM:SS"; empty: none since start
  int lastAcceptedCount = 0;     // documents (entries, lines) of that request
  std::string lastRefusalTime;
  std::string lastRefusalMsg;    // the platform's "msg"
  int held = 0;                  // held by its last run
};

// Set by RequestStop, read by the engine between uploads and by the
// transport during an exchange (TransportOptions::abort).
using StopFlag = std::shared_ptr<std::atomic<bool>>;

// Header rows a document upload reads at once (or one request's worth, if
// more) where the adapter honours the row limit. Each read passes over the
// documents recorded before it, so a page of several requests keeps that
// cost small; header rows are small beside a request's documents.
inline constexpr int kHeaderRowsPerRead = 10000;

// Formats an order amount as "0.##": at most two decimals, no trailing zeros.
std::string FormatAmount(double amount);
// A totalPrice text as a number; blank reads as 0; anything else that is not
// a number throws std::invalid_argument.
double ParseAmount(const std::string& text);
// "data" of an answer read as an integer: numbers (fractions cut), texts of
// digits, true as 1; anything else 0.
int DataAsInteger(const nlohmann::ordered_json& answer);

class PushEngine {
 public:
  PushEngine(db::Database& database, PlatformAccess platform);

  // Wiring.
  void SetStatusSink(EngineStatusSink sink) { statusSink_ = std::move(sink); }
  void SetUploadObserver(UploadObserver observer) { uploadObserver_ = std::move(observer); }
  void SetCycleObserver(CycleObserver observer) { cycleObserver_ = std::move(observer); }
  // The flag RequestStop sets; pass the same one to the transport
  // (TransportOptions::abort) so that a waiting exchange ends too.
  void SetStopFlag(StopFlag flag) { stop_ = std::move(flag); }
  // From any thread: no new cycle starts, a running body ends after its
  // current upload (an aborted exchange is a failed one: nothing recorded).
  void RequestStop() { stop_->store(true); }
  void ClearStop() { stop_->store(false); }
  bool StopRequested() const { return stop_->load(); }
  // Drops the access and refresh tokens, so the next renewal authorizes
  // afresh (new credentials or a new ERP kind must not ride an old token).
  void ForgetToken();
  void SetOdbcOptions(OdbcOptions options) { odbcOptions_ = std::move(options); }
  // The connection keys InitialLoad reads (desktop: the window's fields).
  void SetLocalSettings(const LocalSettings& settings) { local_ = settings; }
  // Reads them from bin/FormLayout.ini.
  void LoadLocalSettings() { local_ = ReadLocalSettings(); }
  // Sets the ERP kind and connection text directly (tools and tests that skip InitialLoad).
  void Configure(const TTaveloErp& erp, const std::string& connectionText);
  // Elements per request of the document and catalogue uploads (at least 1).
  // InitialLoad reads it from the agent options (MAXELEMENTSPERPOST).
  // Preview: each upload hands its first request to the sink instead of
  // posting it, records nothing and retires nothing; the caller runs the
  // uploads inside a transaction it rolls back. An empty sink ends it.
  void SetPreview(PreviewSink sink) { preview_ = std::move(sink); }
  void SetMaxElementsPerPost(int count) { maxElementsPerPost_ = count > 0 ? count : 1; }
  int maxElementsPerPost() const { return maxElementsPerPost_; }
  // InitialLoad reads them from the agent options (ISOLATEREFUSED,
  // ISOLATEEXTRAREQUESTS, HELDRETRYHOURS).
  void SetIsolation(const IsolationOptions& options) { isolation_ = options; }
  const IsolationOptions& isolation() const { return isolation_; }
  // The state file replaced after every cycle event that was due (see
  // engine/AgentState.h); empty: none.
  void SetStateFile(std::filesystem::path path) { stateFile_ = std::move(path); }
  // Replaces it now (after the start-up sequence, say); an error goes to the
  // error day log.
  void WriteStateFile();
  // Days of stock history kept after each cycle; 0 keeps everything.
  // InitialLoad reads it from the agent options (KEEPSTOCKHISTORYDAYS).
  void SetKeepStockHistoryDays(int days) { keepStockHistoryDays_ = days > 0 ? days : 0; }
  int keepStockHistoryDays() const { return keepStockHistoryDays_; }

  // Start-up sequence. creating: the run made when the program starts, whose
  // authorization step asks nothing of the platform and counts as granted.
  void InitialLoad(bool creating = false);
  // Immediate upload (F2 after the password).
  void UploadNow();

  // Timer events.
  void minuteTimerTimer();
  void pfTimerTimer();
  void dataTimerTimer();

  // Pharmacy mode.
  int UploadMedicine();
  bool CheckPushStatus();
  int UploadStock();
  int UploadStockIn();
  int UploadStockOut();
  int UploadSaleOrder();
  int UploadSaleOrderReturned();
  // Business mode.
  int UploadBusinessPharmacy();
  int UploadBusinessMedicine();
  bool CheckBusinessPushStatus();
  int UploadBusinessStock();
  int UploadBusinessStockIn();
  int UploadBusinessStockOut();
  int UploadBusinessSaleOrder();
  int UploadBusinessSaleOrderReturned();

  // Runs each statement on its own; 1 after running them, 0 for none.
  int ExecEachStatement(const std::vector<std::string>& statements);
  // A database error reached the engine: a lost connection closes it, and
  // its next user opens it again.
  void ADOConnection1ExecuteComplete(const db::DbError& error);

  // State.
  const TTaveloErp& erp() const { return erp_; }
  TTaveloPlatform& platform() { return platform_; }
  const TTaveloPlatform& platform() const { return platform_; }
  bool authorized() const { return authorized_; }
  bool minuteTimerEnabled() const { return minuteTimerEnabled_; }
  bool pfTimerEnabled() const { return pfTimerEnabled_; }
  bool dataTimerEnabled() const { return dataTimerEnabled_; }
  int minuteTick() const { return minuteTick_; }
  int minuteLimit() const { return minuteLimit_; }
  int pfTick() const { return pfTick_; }
  int pfLimit() const { return pfLimit_; }
  CycleOutcome lastOutcome() const { return lastCycle_.outcome; }
  const CycleReport& lastCycle() const { return lastCycle_; }
  const std::string& RzFieldStatusMsg() const { return statusMsg_; }
  const std::string& RzFieldStatusTime() const { return statusTime_; }
  const std::string& RzFieldStatus1() const { return status1_; }
  // By operation ("UploadSaleOrder"), the uploads run since start.
  const std::map<std::string, UploadFacts>& uploadFacts() const { return facts_; }
  // The last due cycle event: when it started and ended ("YYYY-MM-DD HH:MM:SS").
  const std::string& lastCycleStart() const { return cycleStart_; }
  const std::string& lastCycleEnd() const { return cycleEnd_; }

 private:
  struct Upload;     // one request being built: body, queue, counts
  struct UploadRun;  // one upload across its requests
  enum class Apply { Batch, EachStatement };
  // What became of one document's header row while a request was built.
  enum class Fate { Added, Retired, LeftOut, NoItemQuery };

  // Database access; a closed connection is opened first.
  void EnsureConnected();
  db::Rows Query(const std::string& sql);
  void Execute(const std::string& sql);

  Apply PharmacyApply() const;
  // Steps 6 to 9 of every upload for one request: post it, then record it
  // on acceptance in its own transaction. False when it was not delivered.
  // A refused request is isolated in halves when the upload allows it; it
  // counts as delivered when everything but the documents refused alone was.
  bool Deliver(Upload& request, UploadRun& run);
  enum class Sent { Delivered, Refused, Failed };
  // Posts the documents [first, last) of the request and records them on
  // acceptance; msg: the platform's message of a refusal.
  Sent PostRange(Upload& request, std::size_t first, std::size_t last, UploadRun& run, std::string& msg);
  void Isolate(Upload& request, std::size_t first, std::size_t last, UploadRun& run, bool& stop);
  // The held documents of the upload's kind; false when they cannot be read.
  void LoadHeld(UploadRun& run);
  // Held and not due: left out. Due (released, or refused long enough ago):
  // true, and the caller tries it alone.
  bool HeldDue(UploadRun& run, const std::string& code) const;
  bool IsHeld(const UploadRun& run, const std::string& code) const;
  // Tries a held document alone; its row goes with its acceptance.
  void RetryHeld(Upload& single, UploadRun& run);
  // Holds the documents refused alone, once the upload had an acceptance.
  void HoldRefused(UploadRun& run);
  void TimerEventDue(bool business);
  // The upload's result and report once its last request went (or failed).
  int Finish(UploadRun& run);
  // A stop was requested while an upload had more requests to send.
  bool StopBetweenRequests(UploadRun& run);
  // Adds one document of a header row to the request, or retires it.
  template <class Kind>
  Fate AddDocument(Upload& request, const db::Rows& headers, std::size_t row, bool business);
  void ApplyQueue(const std::vector<std::string>& queue, Apply apply);
  int UploadCatalogue(bool business);
  bool CheckStatus(bool business);
  int UploadStockLevels(bool business);
  template <class Kind>
  int UploadDocuments(bool business);

  // The database's push lock for the cycle (PushLock.cpp). TakePushLock:
  // false when another agent holds it; RegainPushLock: after a reconnect
  // inside the cycle, or PushLockBusy.
  class CycleLock;
  bool TakePushLock();
  void RegainPushLock();
  void DropPushLock();

  void TimerEvent(bool business);
  // The body of either mode's cycle: the five uploads in their order.
  void CycleBody(bool business);
  void SetStatus(StatusField field, const std::string& text);
  std::string IdentityMember(bool business) const { return business ? "businessId" : "pharmacyId"; }
  const std::string& IdentityValue(bool business) const {
    return business ? platform_.businessId : platform_.pharmacyId;
  }

  db::Database& db_;
  PlatformAccess access_;
  TTaveloPlatform platform_;
  TTaveloErp erp_;
  LocalSettings local_;
  OdbcOptions odbcOptions_;
  std::string connectionText_;
  EngineStatusSink statusSink_;
  UploadObserver uploadObserver_;
  CycleObserver cycleObserver_;
  StopFlag stop_ = std::make_shared<std::atomic<bool>>(false);

  bool minuteTimerEnabled_ = false;
  bool pfTimerEnabled_ = false;
  bool dataTimerEnabled_ = false;
  int minuteTick_ = 0;
  int minuteLimit_ = 180;
  int pfTick_ = 0;
  int pfLimit_ = 180;
  bool authorized_ = false;
  int maxElementsPerPost_ = 1000;
  int keepStockHistoryDays_ = 0;
  PreviewSink preview_;
  IsolationOptions isolation_;
  std::filesystem::path stateFile_;
  std::map<std::string, UploadFacts> facts_;
  std::string cycleStart_;
  std::string cycleEnd_;
  CycleReport lastCycle_;
  bool inBody_ = false;  // failures of Finish go to lastCycle_
  bool cycleLocked_ = false;  // the cycle holds the push lock, or must win it back before it goes on

  std::string statusMsg_;
  std::string statusTime_;
  std::string status1_;
};

}  // namespace tavelo
