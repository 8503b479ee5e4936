// The uploads of both modes. Each one reads its rows, builds a request,
// collects the statements that record it, posts the request, and applies
// the statements in one transaction only once the platform accepted. Until
// then the database is left as it was, so a failed request is simply sent
// again by the next cycle. The document and catalogue uploads send a backlog
// as one bounded request after another, each recorded before the next is
// built, so what is held at once is one request's documents.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <stdexcept>

#include "engine/PushEngine.h"
#include "model/SqlText.h"
#include "util/DayLog.h"
#include "platform/UnitTaveloBusiness.h"
#include "store/LogStoreHeld.h"
#include "store/UnitTaveloPlatform.h"
#include "util/Clock.h"

namespace tavelo {

using nlohmann::ordered_json;

namespace {

constexpr auto Dump = &DumpJson;

using EndpointFn = std::string (*)(const std::string&, const std::string&, const std::string&,
                                   const TransportOptions&);

struct EndpointRow {
  Endpoint endpoint;
  const char* name;
  EndpointFn fn;
};

const EndpointRow kEndpoints[] = {
    {Endpoint::pushPharmacyMedicine, "pushPharmacyMedicine", &pushPharmacyMedicine},
    {Endpoint::getPharmacyPushStatus, "getPharmacyPushStatus", &getPharmacyPushStatus},
    {Endpoint::pushPharmacyStock, "pushPharmacyStock", &pushPharmacyStock},
    {Endpoint::pushPharmacyStockin, "pushPharmacyStockin", &pushPharmacyStockin},
    {Endpoint::pushPharmacyReturned, "pushPharmacyReturned", &pushPharmacyReturned},
    {Endpoint::pushPharmacyOrder, "pushPharmacyOrder", &pushPharmacyOrder},
    {Endpoint::pushPharmacyOrderReturned, "pushPharmacyOrderReturned", &pushPharmacyOrderReturned},
    {Endpoint::pushBusinessPharmacy, "pushBusinessPharmacy", &pushBusinessPharmacy},
    {Endpoint::pushBusinessMedicine, "pushBusinessMedicine", &pushBusinessMedicine},
    {Endpoint::getBusinessPushStatus, "getBusinessPushStatus", &getBusinessPushStatus},
    {Endpoint::pushBusinessStock, "pushBusinessStock", &pushBusinessStock},
    {Endpoint::pushBusinessStockin, "pushBusinessStockin", &pushBusinessStockin},
    {Endpoint::pushBusinessReturned, "pushBusinessReturned", &pushBusinessReturned},
    {Endpoint::pushBusinessOrder, "pushBusinessOrder", &pushBusinessOrder},
    {Endpoint::pushBusinessOrderReturned, "pushBusinessOrderReturned", &pushBusinessOrderReturned},
};

const EndpointRow& RowOf(Endpoint endpoint) {
  for (const auto& row : kEndpoints)
    if (row.endpoint == endpoint) return row;
  throw std::logic_error("unknown endpoint");
}

// What distinguishes one upload from another besides its rows.
struct Labels {
  const char* operation;
  Endpoint endpoint;
  const char* success;
  const char* failure;
  const char* countPrefix;  // null: nothing shown in the status bar
  // The kind of its held documents; null: its requests are never split
  // (stock, customer pharmacies).
  const char* heldKind = nullptr;
};

constexpr Labels kMedicine{"UploadMedicine", Endpoint::pushPharmacyMedicine, "药品目录上传成功", "药品目录上传失败",
                           "药品已上传", "medicine"};
constexpr Labels kStock{"UploadStock", Endpoint::pushPharmacyStock, "库存上传成功", "库存上传失败", "库存已上传"};
constexpr Labels kBusinessPharmacy{"UploadBusinessPharmacy", Endpoint::pushBusinessPharmacy,
                                   "商业公司-药房目录上传成功", "商业公司-药房目录上传失败", nullptr};
constexpr Labels kBusinessMedicine{"UploadBusinessMedicine", Endpoint::pushBusinessMedicine,
                                   "商业公司-药品目录上传成功", "商业公司-药品目录上传失败", nullptr, "medicine"};
constexpr Labels kBusinessStock{"UploadBusinessStock", Endpoint::pushBusinessStock, "商业公司-库存上传成功",
                                "商业公司-库存上传失败", nullptr};

}  // namespace

const char* EndpointName(Endpoint endpoint) { return RowOf(endpoint).name; }

PlatformAccess RealPlatformAccess(const TransportOptions& options) {
  PlatformAccess access;
  access.post = [options](Endpoint endpoint, const std::string& baseUrl, const std::string& body,
                          const std::string& token) { return RowOf(endpoint).fn(baseUrl, body, token, options); };
  access.renewToken = [options](TTaveloPlatform& platform, const std::string& grantType, const StatusSink& status) {
    return RenewToken(platform, grantType, status, options);
  };
  return access;
}

std::string FormatAmount(double amount) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", amount);
  std::string text = buffer;
  const auto dot = text.find('.');
  if (dot != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

double ParseAmount(const std::string& text) {
  const std::string t = Trim(text);
  if (t.empty()) return 0;  // NULL reads as 0
  const char* begin = t.data();
  const char* end = t.data() + t.size();
  if (*begin == '+') ++begin;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value))
    throw std::invalid_argument("'" + t + "' is not a valid floating point value");
  return value;
}

int DataAsInteger(const ordered_json& answer) {
  if (!answer.is_object()) return 0;
  const auto it = answer.find("data");
  if (it == answer.end()) return 0;
  const ordered_json& data = *it;
  const auto clamp = [](double v) {
    if (v >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
  };
  if (data.is_number_integer()) return clamp(static_cast<double>(data.get<long long>()));
  if (data.is_number_unsigned()) return clamp(static_cast<double>(data.get<unsigned long long>()));
  if (data.is_number_float()) return clamp(std::trunc(data.get<double>()));
  if (data.is_boolean()) return data.get<bool>() ? 1 : 0;
  if (data.is_string()) {
    const std::string t = Trim(data.get<std::string>());
    long long v = 0;
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec == std::errc() && ptr == t.data() + t.size() && !t.empty()) return clamp(static_cast<double>(v));
  }
  return 0;
}

// One request being built: each document's element, kept as its compact
// text, and the statements that record it, so that a refused request can be
// sent again in parts.
struct PushEngine::Upload {
  struct Part {
    std::string code;   // the document's code (catalogue: the medicine code)
    std::string key;    // how the upload tells documents apart
    std::string element;
    std::size_t firstStatement;
    int firstLine;
  };
  Upload(const Labels& l, Apply a) : labels(l), apply(a) {}

  void Queue(std::string sql) {
    if (!IsBlank(sql)) queue.push_back(std::move(sql));
  }
  void Add(const ordered_json& element, std::string code = {}, std::string key = {}) {
    parts.push_back({std::move(code), std::move(key), Dump(element), queue.size(), lines});
    ++elements;
  }
  // The array text of the documents [first, last).
  std::string BodyOf(std::size_t first, std::size_t last) const {
    std::size_t size = 2;
    for (std::size_t i = first; i < last; ++i) size += parts[i].element.size() + 1;
    std::string text;
    text.reserve(size);
    text += '[';
    for (std::size_t i = first; i < last; ++i) {
      if (i > first) text += ',';
      text += parts[i].element;
    }
    text += ']';
    return text;
  }
  std::vector<std::string> StatementsOf(std::size_t first, std::size_t last) const {
    const std::size_t begin = first < parts.size() ? parts[first].firstStatement : queue.size();
    const std::size_t end = last < parts.size() ? parts[last].firstStatement : queue.size();
    return std::vector<std::string>(queue.begin() + static_cast<std::ptrdiff_t>(begin),
                                    queue.begin() + static_cast<std::ptrdiff_t>(end));
  }
  int LinesOf(std::size_t first, std::size_t last) const {
    if (first >= parts.size()) return 0;
    return (last < parts.size() ? parts[last].firstLine : lines) - parts[first].firstLine;
  }
  // The whole array text.
  const std::string& Body() {
    if (!closed) body = BodyOf(0, parts.size());
    closed = true;
    return body;
  }
  bool Empty() const { return queue.empty(); }
  // Ready for the next request of the same upload.
  void Reset() {
    parts.clear();
    body.clear();
    closed = false;
    elements = 0;
    lines = 0;
    queue.clear();
    refusedKeys.clear();
  }

  Labels labels;
  Apply apply;
  std::vector<Part> parts;
  std::string body;
  bool closed = false;
  int elements = 0;
  std::vector<std::string> queue;
  int lines = 0;
  // Documents the isolation left out: refused alone, or not reached.
  std::vector<std::string> refusedKeys;
};

// One upload across its requests.
struct PushEngine::UploadRun {
  explicit UploadRun(const Labels& l) : labels(l) {}

  Labels labels;
  int requests = 0;  // posted
  int accepted = 0;  // accepted and recorded
  int documents = 0;
  int lines = 0;
  long long total = 0;     // "data" of the recorded requests
  std::string firstData;   // "data" as text, while one request is recorded
  std::string answer;      // the last envelope
  std::string failure;     // why the last request was not delivered
  bool stopped = false;    // a stop request ended it between two requests

  bool isolating = false;  // refused requests are split, documents held
  int budget = 0;          // extra requests left
  int extraRequests = 0;
  std::map<std::string, bool> held;  // held codes of the kind: due for a try alone
  int heldRefused = 0;               // held documents tried alone and refused again
  struct Single {
    std::string code;
    std::string msg;
  };
  std::vector<Single> singles;  // refused alone this cycle
  int heldNow = 0;              // of those, held
};

// ---------------------------------------------------------------------------
// Database access

void PushEngine::ADOConnection1ExecuteComplete(const db::DbError& error) {
  if (!error.lostConnection()) return;
  if (db_.IsOpen()) db_.Close();
}

void PushEngine::EnsureConnected() {
  if (db_.IsOpen()) return;
  try {
    db_.Open(connectionText_);
  } catch (const db::DbError& e) {
    ADOConnection1ExecuteComplete(e);
    throw;
  }
  // A cycle that reconnects must hold the push lock again before it goes on.
  if (cycleLocked_) RegainPushLock();
}

db::Rows PushEngine::Query(const std::string& sql) {
  EnsureConnected();
  try {
    return db_.Query(sql);
  } catch (const db::DbError& e) {
    ADOConnection1ExecuteComplete(e);
    throw;
  }
}

void PushEngine::Execute(const std::string& sql) {
  EnsureConnected();
  try {
    db_.Execute(sql);
  } catch (const db::DbError& e) {
    ADOConnection1ExecuteComplete(e);
    throw;
  }
}

int PushEngine::ExecEachStatement(const std::vector<std::string>& statements) {
  if (statements.empty()) return 0;
  for (const auto& statement : statements) Execute(statement);
  return 1;
}

PushEngine::Apply PushEngine::PharmacyApply() const {
  return DialectOf(erp_.dbType) == Dialect::MySql ? Apply::EachStatement : Apply::Batch;
}

void PushEngine::ApplyQueue(const std::vector<std::string>& queue, Apply apply) {
  if (apply == Apply::EachStatement) {
    ExecEachStatement(queue);
    return;
  }
  std::string batch;
  for (const auto& statement : queue) {
    batch += statement;
    batch += kCrLf;
  }
  if (!batch.empty()) Execute(batch);
}

// ---------------------------------------------------------------------------
// The shared second half of every upload

namespace {

// A refusal about the token is the authorization's, never a document's.
bool TokenRefusal(const std::string& msg) {
  std::string lower = msg;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("token") != std::string::npos;
}

}  // namespace

PushEngine::Sent PushEngine::PostRange(Upload& request, std::size_t first, std::size_t last, UploadRun& run,
                                       std::string& msg) {
  const bool whole = first == 0 && last == request.parts.size();
  const int elements = static_cast<int>(last - first);
  run.documents += elements;
  run.lines += request.LinesOf(first, last);
  ++run.requests;
  UploadFacts& facts = facts_[request.labels.operation];
  Sent sent = Sent::Failed;
  try {
    const std::string partBody = whole ? std::string() : request.BodyOf(first, last);
    const std::string& body = whole ? request.Body() : partBody;
    run.answer = access_.post(request.labels.endpoint, platform_.platformUrl, body, platform_.token);
    const ordered_json answer = ordered_json::parse(run.answer);
    if (IsAccepted(answer)) {
      WriteSuccessLog(request.labels.success + Dump(answer));
      try {
        EnsureConnected();
        db_.BeginTransaction();
        ApplyQueue(whole ? request.queue : request.StatementsOf(first, last), request.apply);
        db_.Commit();
        sent = Sent::Delivered;
      } catch (const std::exception& e) {
        try {
          if (db_.IsOpen() && db_.InTransaction()) db_.Rollback();
        } catch (const std::exception& rollbackError) {
          WriteErrorLog(rollbackError.what());
        }
        WriteErrorLog(e.what());
        run.failure = std::string("accepted but not recorded: ") + e.what();
      }
      if (sent == Sent::Delivered) {
        ++run.accepted;
        run.total += DataAsInteger(answer);
        if (run.accepted == 1) run.firstData = MemberText(answer, "data");
        facts.lastAcceptedTime = FormatLocalDateTime(Now());
        facts.lastAcceptedCount = elements;
        // The count of the whole upload so far; one request shows its own "data".
        if (request.labels.countPrefix)
          SetStatus(StatusField::RzFieldStatusMsg,
                    request.labels.countPrefix + (run.accepted == 1 ? run.firstData : std::to_string(run.total)) +
                        "条！");
      }
    } else {
      WriteFailLog(request.labels.failure + run.answer);
      run.failure = "not accepted: " + run.answer;
      msg = MemberText(answer, "msg");
      facts.lastRefusalTime = FormatLocalDateTime(Now());
      facts.lastRefusalMsg = msg;
      // A failed exchange comes back as an envelope with the HTTP status.
      const bool exchangeFailed = answer.is_object() && answer.contains("_COMMON_CODE_");
      if (!exchangeFailed && !TokenRefusal(msg)) sent = Sent::Refused;
    }
  } catch (const std::exception& e) {
    WriteErrorLog(e.what());
    run.failure = std::string("failed: ") + e.what();
    facts.lastRefusalTime = FormatLocalDateTime(Now());
    facts.lastRefusalMsg = e.what();
  }
  return sent;
}

// Halves of a refused part, both sent before either is split further, so
// that an acceptance tells a document's refusal from the platform's.
void PushEngine::Isolate(Upload& request, std::size_t first, std::size_t last, UploadRun& run, bool& stop) {
  if (stop) return;
  if (last - first == 1) {
    run.singles.push_back({request.parts[first].code, std::string()});
    request.refusedKeys.push_back(request.parts[first].key);
    // Refused alone with nothing accepted: the platform refuses everything.
    if (run.accepted == 0) stop = true;
    return;
  }
  const std::size_t middle = first + (last - first) / 2;
  const std::size_t bounds[2][2] = {{first, middle}, {middle, last}};
  Sent results[2] = {Sent::Failed, Sent::Failed};
  std::string msgs[2];
  bool sentHalf[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    if (stop || run.budget <= 0 || StopRequested()) {
      stop = true;
      break;
    }
    --run.budget;
    ++run.extraRequests;
    sentHalf[i] = true;
    results[i] = PostRange(request, bounds[i][0], bounds[i][1], run, msgs[i]);
    if (results[i] == Sent::Failed) stop = true;
  }
  for (int i = 0; i < 2; ++i) {
    if (!sentHalf[i] || results[i] != Sent::Refused) continue;
    const std::size_t singlesBefore = run.singles.size();
    Isolate(request, bounds[i][0], bounds[i][1], run, stop);
    // A document refused alone keeps the platform's message of its own request.
    if (bounds[i][1] - bounds[i][0] == 1 && run.singles.size() > singlesBefore) run.singles.back().msg = msgs[i];
  }
}

bool PushEngine::Deliver(Upload& request, UploadRun& run) {
  if (preview_) {
    preview_({request.labels.operation, request.labels.endpoint, request.Body(), request.elements, request.lines});
    request.queue.clear();
    return false;  // the first request is what the next cycle sends first
  }
  const std::size_t count = request.parts.size();
  std::string msg;
  const Sent sent = PostRange(request, 0, count, run, msg);
  if (sent == Sent::Delivered) return true;
  if (sent == Sent::Failed || !run.isolating) return false;
  bool stop = false;
  const std::size_t singlesBefore = run.singles.size();
  Isolate(request, 0, count, run, stop);
  if (count == 1 && run.singles.size() > singlesBefore) run.singles.back().msg = msg;
  if (stop) return false;
  // Everything but the documents refused alone went: the upload goes on.
  run.failure.clear();
  return true;
}

void PushEngine::LoadHeld(UploadRun& run) {
  run.isolating = isolation_.enabled && run.labels.heldKind != nullptr;
  if (!run.isolating) return;
  run.budget = std::max(0, isolation_.extraRequests);
  TTaveloHeld filter;
  filter.heldKind = run.labels.heldKind;
  const std::string sql = HeldQuerySql(erp_, filter);
  if (IsBlank(sql)) return;
  db::Rows rows;
  try {
    rows = Query(sql);
  } catch (const db::DbError& e) {
    if (e.lostConnection()) throw;
    // Without its table (a store the upgrade could not reach) nothing is
    // held; the documents still go.
    WriteErrorLog(std::string(run.labels.failure) + " taveloHeld: " + e.what());
    return;
  }
  const TimePoint now = Now();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    bool due = Trim(rows.Get(i, "releaseFlag")) == "1";
    TimePoint last;
    if (!due && ParseLocalDateTime(Trim(rows.Get(i, "lastTime")).substr(0, 19), last))
      due = now - last >= std::chrono::hours(std::max(0, isolation_.retryHours));
    run.held[Trim(rows.Get(i, "heldCode"))] = due;
  }
}

bool PushEngine::IsHeld(const UploadRun& run, const std::string& code) const {
  return run.isolating && run.held.count(code) > 0;
}

bool PushEngine::HeldDue(UploadRun& run, const std::string& code) const {
  const auto it = run.held.find(code);
  return it != run.held.end() && it->second && !preview_ && run.budget > 0;
}

void PushEngine::RetryHeld(Upload& single, UploadRun& run) {
  TTaveloHeld held;
  held.heldKind = run.labels.heldKind;
  held.heldCode = single.parts.front().code;
  single.Queue(HeldDeleteSql(erp_, held));  // recorded together with the document
  --run.budget;
  ++run.extraRequests;
  run.held[held.heldCode] = false;  // once per cycle
  const std::string failureBefore = run.failure;
  std::string msg;
  switch (PostRange(single, 0, 1, run, msg)) {
    case Sent::Delivered:
      run.held.erase(held.heldCode);
      break;
    case Sent::Refused:
      run.failure = failureBefore;
      ++run.heldRefused;
      held.platformMsg = msg;
      try {
        Execute(HeldRefusedSql(erp_, held));
      } catch (const std::exception& e) {
        WriteErrorLog(std::string(run.labels.failure) + " taveloHeld: " + e.what());
      }
      break;
    case Sent::Failed:
      break;  // the failure is the upload's: it ends as any other
  }
}

void PushEngine::HoldRefused(UploadRun& run) {
  if (run.singles.empty() || run.accepted == 0) return;
  for (const auto& single : run.singles) {
    // A document without a code cannot be named in the list: it stays new
    // and is found again by the next cycle.
    if (IsBlank(single.code)) continue;
    TTaveloHeld held;
    held.heldKind = run.labels.heldKind;
    held.heldCode = single.code;
    held.platformMsg = single.msg;
    const bool known = run.held.count(single.code) > 0;
    try {
      Execute(known ? HeldRefusedSql(erp_, held) : HeldInsertSql(erp_, held));
      run.held[single.code] = false;
      ++run.heldNow;
      WriteFailLog(std::string(run.labels.failure) + " " + single.code + " 暂缓上传: " + single.msg);
    } catch (const std::exception& e) {
      WriteErrorLog(std::string(run.labels.failure) + " taveloHeld " + single.code + ": " + e.what());
    }
  }
  run.singles.clear();
}

bool PushEngine::StopBetweenRequests(UploadRun& run) {
  if (!StopRequested()) return false;
  run.stopped = true;
  if (inBody_) lastCycle_.stopped = true;
  return true;
}

int PushEngine::Finish(UploadRun& run) {
  HoldRefused(run);
  if (run.isolating) facts_[run.labels.operation].held = static_cast<int>(run.held.size());
  UploadReport report;
  report.operation = run.labels.operation;
  report.documents = run.documents;
  report.lines = run.lines;
  report.requests = run.requests;
  report.posted = run.requests > 0;
  report.answer = run.answer;
  report.failure = run.failure;
  report.held = run.heldNow;
  report.extraRequests = run.extraRequests;
  // Held documents refused again alone are not the upload's failure.
  if (run.requests == run.heldRefused && run.failure.empty()) {
    report.result = 1;  // nothing to send
  } else if (run.failure.empty() && !run.stopped) {
    report.result = static_cast<int>(std::clamp<long long>(run.total, std::numeric_limits<int>::min(),
                                                           std::numeric_limits<int>::max()));
  }
  if (run.accepted > 1) {
    // The day log's line for the whole upload: requests and the count they reported.
    ordered_json total;
    total["requests"] = run.accepted;
    total["data"] = run.total;
    WriteSuccessLog(run.labels.success + Dump(total));
  }
  if (inBody_ && !report.failure.empty()) lastCycle_.failures.push_back({report.operation, report.failure});
  if (uploadObserver_) uploadObserver_(report);
  return report.result;
}

// ---------------------------------------------------------------------------
// Catalogue, push status, stock, customer pharmacies

int PushEngine::UploadCatalogue(bool business) {
  const Labels& labels = business ? kBusinessMedicine : kMedicine;
  Upload upload(labels, business ? Apply::Batch : PharmacyApply());
  UploadRun run(labels);
  TTaveloMedicine filter;
  filter.allowFlag = "1";
  filter.uploadFlag = "0";
  const std::string scan = MedicineLogQuerySql(erp_, filter);
  if (IsBlank(scan)) return 0;
  // The catalogue's size is set by the goods, not by a backlog: one read,
  // cut into requests.
  const db::Rows rows = Query(scan);
  if (!rows.empty()) LoadHeld(run);
  const auto add = [&](Upload& to, std::size_t i) {
    TTaveloMedicine entry;
    entry.medicineCode = Trim(rows.Get(i, "medicineCode"));
    entry.medicineName = Trim(rows.Get(i, "medicineName"));
    entry.medicineCommonName = Trim(rows.Get(i, "medicineCommonName"));
    entry.specification = Trim(rows.Get(i, "specification"));
    entry.manufacturer = Trim(rows.Get(i, "manufacturer"));
    entry.medicineUnit = Trim(rows.Get(i, "medicineUnit"));
    entry.uploadFlag = "1";

    ordered_json element;
    element[IdentityMember(business)] = IdentityValue(business);
    element["medicineCode"] = entry.medicineCode;
    element["medicineName"] = entry.medicineName;
    element["medicineCommonName"] = entry.medicineCommonName;
    element["specification"] = entry.specification;
    element["manufacturer"] = entry.manufacturer;
    element["unit"] = entry.medicineUnit;
    to.Add(element, entry.medicineCode);
    ++to.lines;
    to.Queue(MedicineUploadedSql(erp_, entry));
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string code = Trim(rows.Get(i, "medicineCode"));
    if (IsHeld(run, code)) {
      if (HeldDue(run, code)) {
        Upload single(labels, upload.apply);
        add(single, i);
        RetryHeld(single, run);
        if (!run.failure.empty()) return Finish(run);
      }
      continue;
    }
    if (upload.elements >= maxElementsPerPost_) {
      if (!Deliver(upload, run) || StopBetweenRequests(run)) return Finish(run);
      upload.Reset();
    }
    add(upload, i);
  }
  if (!upload.Empty()) Deliver(upload, run);
  return Finish(run);
}

int PushEngine::UploadMedicine() { return UploadCatalogue(false); }
int PushEngine::UploadBusinessMedicine() { return UploadCatalogue(true); }

bool PushEngine::CheckStatus(bool business) {
  const Endpoint endpoint = business ? Endpoint::getBusinessPushStatus : Endpoint::getPharmacyPushStatus;
  const char* success = business ? "商业公司-检测推送状态成功" : "药店ERP-检测推送状态成功";
  const char* failure = business ? "商业公司-检测推送状态失败" : "药店ERP-检测推送状态失败";
  try {
    ordered_json request;
    request[IdentityMember(business)] = IdentityValue(business);
    const std::string envelope = access_.post(endpoint, platform_.platformUrl, Dump(request), platform_.token);
    const ordered_json answer = ordered_json::parse(envelope);
    if (IsAccepted(answer)) {
      WriteSuccessLog(success + Dump(answer));
      return true;
    }
    WriteFailLog(failure + envelope);
    return false;
  } catch (const std::exception& e) {
    WriteErrorLog(e.what());
    return false;
  }
}

bool PushEngine::CheckPushStatus() { return CheckStatus(false); }
bool PushEngine::CheckBusinessPushStatus() { return CheckStatus(true); }

// One request per cycle: a platform may take each stock request as the whole
// stock, and its size is set by the goods, not by a backlog.
int PushEngine::UploadStockLevels(bool business) {
  const Labels& labels = business ? kBusinessStock : kStock;
  Upload upload(labels, business ? Apply::Batch : PharmacyApply());
  UploadRun run(labels);
  const std::string scan = StockSourceSql(erp_, TTaveloStock{});
  if (IsBlank(scan)) return 0;
  const db::Rows rows = Query(scan);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    TTaveloStock stock;
    stock.medicineCode = Trim(rows.Get(i, "medicineCode"));
    stock.medicineName = Trim(rows.Get(i, "medicineName"));
    stock.medicineCommonName = Trim(rows.Get(i, "medicineCommonName"));
    stock.specification = Trim(rows.Get(i, "specification"));
    stock.manufacturer = Trim(rows.Get(i, "manufacturer"));
    stock.medicineUnit = Trim(rows.Get(i, "medicineUnit"));
    stock.stockQuantity = Trim(rows.Get(i, "stockQuantity"));
    stock.uploadFlag = "1";

    ordered_json element;
    element[IdentityMember(business)] = IdentityValue(business);
    element["medicineCode"] = stock.medicineCode;
    element["stockQuantity"] = stock.stockQuantity;
    upload.Add(element);
    ++upload.lines;
    upload.Queue(StockLogInsertSql(erp_, stock));
  }
  if (!upload.Empty()) Deliver(upload, run);
  return Finish(run);
}

int PushEngine::UploadStock() { return UploadStockLevels(false); }
int PushEngine::UploadBusinessStock() { return UploadStockLevels(true); }

int PushEngine::UploadBusinessPharmacy() {
  Upload upload(kBusinessPharmacy, Apply::Batch);
  UploadRun run(kBusinessPharmacy);
  TTaveloPharmacy filter;
  filter.allowFlag = "1";
  filter.uploadFlag = "0";
  const std::string scan = PharmacyLogQuerySql(erp_, filter);
  if (IsBlank(scan)) return 0;
  const db::Rows rows = Query(scan);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    TTaveloPharmacy pharmacy;
    pharmacy.pharmacyCode = Trim(rows.Get(i, "pharmacyCode"));
    pharmacy.pharmacyName = Trim(rows.Get(i, "pharmacyName"));
    pharmacy.pharmacyAddress = Trim(rows.Get(i, "pharmacyAddress"));
    pharmacy.uploadFlag = "1";

    ordered_json element;
    element["businessId"] = platform_.businessId;
    element["pharmacyCode"] = pharmacy.pharmacyCode;
    element["pharmacyName"] = pharmacy.pharmacyName;
    element["address"] = pharmacy.pharmacyAddress;
    upload.Add(element);
    ++upload.lines;
    upload.Queue(PharmacyMarkSourceSql(erp_, pharmacy));
    upload.Queue(PharmacyUploadedSql(erp_, pharmacy));
  }
  if (!upload.Empty()) Deliver(upload, run);
  return Finish(run);
}

// ---------------------------------------------------------------------------
// Documents

namespace {

// What differs between the four document kinds.
struct StockInKind {
  using Record = TTaveloStockIn;
  static constexpr bool kSale = false;
  static constexpr bool kLimitInBusiness = false;
  static constexpr const char* kIdColumn = "stockInId";
  static std::string& Id(Record& r) { return r.stockInId; }
  static std::string Header(const TTaveloErp& e, const Record& r) { return StockInHeaderSourceSql(e, r); }
  static std::string Item(const TTaveloErp& e, const Record& r) { return StockInItemSourceSql(e, r); }
  static std::string Mark(const TTaveloErp& e, const Record& r) { return StockInMarkSourceSql(e, r); }
  static std::string Log(const TTaveloErp& e, const Record& r) { return StockInLogInsertSql(e, r); }
  static constexpr Labels kPharmacy{"UploadStockIn", Endpoint::pushPharmacyStockin, "入库上传成功", "入库上传失败",
                                    "入库已上传", "stockIn"};
  static constexpr Labels kBusiness{"UploadBusinessStockIn", Endpoint::pushBusinessStockin,
                                    "商业公司-入库上传成功", "商业公司-入库上传失败", nullptr, "stockIn"};
};

struct StockOutKind {
  using Record = TTaveloStockOut;
  static constexpr bool kSale = false;
  static constexpr bool kLimitInBusiness = false;
  static constexpr const char* kIdColumn = "stockOutId";
  static std::string& Id(Record& r) { return r.stockOutId; }
  static std::string Header(const TTaveloErp& e, const Record& r) { return StockOutHeaderSourceSql(e, r); }
  static std::string Item(const TTaveloErp& e, const Record& r) { return StockOutItemSourceSql(e, r); }
  static std::string Mark(const TTaveloErp& e, const Record& r) { return StockOutMarkSourceSql(e, r); }
  static std::string Log(const TTaveloErp& e, const Record& r) { return StockOutLogInsertSql(e, r); }
  static constexpr Labels kPharmacy{"UploadStockOut", Endpoint::pushPharmacyReturned, "库存退货上传成功",
                                    "库存退货上传失败", "退货已上传", "stockOut"};
  static constexpr Labels kBusiness{"UploadBusinessStockOut", Endpoint::pushBusinessReturned,
                                    "商业公司-库存退货上传成功", "商业公司-库存退货上传失败", nullptr, "stockOut"};
};

struct SaleOrderKind {
  using Record = TTaveloSaleOrder;
  static constexpr bool kSale = true;
  static constexpr bool kLimitInBusiness = true;
  static constexpr const char* kIdColumn = "saleOrderId";
  static std::string& Id(Record& r) { return r.saleOrderId; }
  static std::string Header(const TTaveloErp& e, const Record& r) { return SaleOrderHeaderSourceSql(e, r); }
  static std::string Item(const TTaveloErp& e, const Record& r) { return SaleOrderItemSourceSql(e, r); }
  static std::string Mark(const TTaveloErp& e, const Record& r) { return SaleOrderMarkSourceSql(e, r); }
  static std::string Log(const TTaveloErp& e, const Record& r) { return SaleOrderLogInsertSql(e, r); }
  static constexpr Labels kPharmacy{"UploadSaleOrder", Endpoint::pushPharmacyOrder, "销售上传成功", "销售上传失败",
                                    "销售已上传", "saleOrder"};
  static constexpr Labels kBusiness{"UploadBusinessSaleOrder", Endpoint::pushBusinessOrder,
                                    "商业公司-销售上传成功", "商业公司-销售上传失败", nullptr, "saleOrder"};
};

struct SaleOrderReturnedKind {
  using Record = TTaveloSaleOrderReturned;
  static constexpr bool kSale = true;
  static constexpr bool kLimitInBusiness = false;
  static constexpr const char* kIdColumn = "saleOrderReturnedId";
  static std::string& Id(Record& r) { return r.saleOrderReturnedId; }
  static std::string Header(const TTaveloErp& e, const Record& r) { return SaleOrderReturnedHeaderSourceSql(e, r); }
  static std::string Item(const TTaveloErp& e, const Record& r) { return SaleOrderReturnedItemSourceSql(e, r); }
  static std::string Mark(const TTaveloErp& e, const Record& r) { return SaleOrderReturnedMarkSourceSql(e, r); }
  static std::string Log(const TTaveloErp& e, const Record& r) { return SaleOrderReturnedLogInsertSql(e, r); }
  static constexpr Labels kPharmacy{"UploadSaleOrderReturned", Endpoint::pushPharmacyOrderReturned,
                                    "销售退货上传成功", "销售退货上传失败", "销售退货已上传", "saleOrderReturned"};
  static constexpr Labels kBusiness{"UploadBusinessSaleOrderReturned", Endpoint::pushBusinessOrderReturned,
                                    "商业公司-销售退货上传成功", "商业公司-销售退货上传失败", nullptr, "saleOrderReturned"};
};

// Business-mode sales: at most this many new documents per cycle.
constexpr int kBusinessSaleLimit = 300;

}  // namespace

namespace {

// A document as the header query lists it: its id and code, as read.
std::string DocumentKey(const db::Rows& headers, std::size_t row, const char* idColumn) {
  return headers.Get(row, idColumn) + '\x1f' + headers.Get(row, "sourceOrderCode");
}

}  // namespace

template <class Kind>
PushEngine::Fate PushEngine::AddDocument(Upload& upload, const db::Rows& headers, std::size_t h, bool business) {
  using Record = typename Kind::Record;
  // The keys go into the item and mark statements exactly as read.
  Record document{};
  Kind::Id(document) = headers.Get(h, Kind::kIdColumn);
  document.sourceOrderCode = headers.Get(h, "sourceOrderCode");
  document.orderTime = headers.Get(h, "orderTime");
  document.orderAmount = "0";
  document.couponAmount = "0";
  document.payAmount = "0";
  if constexpr (Kind::kSale) {
    document.SaleOrderFlag = business ? "2" : "1";
    document.pharmacyCode = headers.Get(h, "pharmacyCode");
    document.pharmacyName = headers.Get(h, "pharmacyName");
    document.patientMobile = headers.Get(h, "patientMobile");
    document.patientName = headers.Get(h, "patientName");
    document.patientSex = headers.Get(h, "patientSex");
    document.patientAge = headers.Get(h, "patientAge");
  }

  const std::string itemSql = Kind::Item(erp_, document);
  if (IsBlank(itemSql)) return Fate::NoItemQuery;
  const db::Rows items = Query(itemSql);

  if (items.empty()) {
    // Nothing of it may leave the machine: retire it now, for good.
    document.uploadFlag = "-1";
    const std::string mark = Kind::Mark(erp_, document);
    if (!IsBlank(mark) && !preview_) Execute(mark);
    return Fate::Retired;
  }

  // A line total that is not a number leaves this one document out: it
  // stays new and is logged every cycle until the ERP row is corrected,
  // while the rest of its kind and of the cycle still go.
  double amount = 0;
  try {
    for (std::size_t i = 0; i < items.size(); ++i) amount += ParseAmount(items.Get(i, "totalPrice"));
  } catch (const std::invalid_argument& e) {
    WriteErrorLog(std::string(upload.labels.failure) + " " + Trim(document.sourceOrderCode) + ": " + e.what());
    return Fate::LeftOut;
  }

  ordered_json order;
  order[IdentityMember(business)] = IdentityValue(business);
  if constexpr (Kind::kSale) {
    if (business) order["pharmacyCode"] = Trim(headers.Get(h, "pharmacyCode"));
  }
  order["sourceOrderCode"] = Trim(document.sourceOrderCode);
  order["orderTime"] = Trim(document.orderTime);
  order["items"] = ordered_json::array();
  for (std::size_t i = 0; i < items.size(); ++i) {
    ordered_json line;
    line["medicineCode"] = Trim(items.Get(i, "medicineCode"));
    line["quantity"] = Trim(items.Get(i, "quantity"));
    line["unit"] = Trim(items.Get(i, "unitName"));
    line["unitPrice"] = Trim(items.Get(i, "unitPrice"));
    line["totalPrice"] = Trim(items.Get(i, "totalPrice"));
    line["batchNumber"] = Trim(items.Get(i, "batchNumber"));
    line["productionDate"] = Trim(items.Get(i, "productionDate"));
    line["expiringDate"] = Trim(items.Get(i, "expiringDate"));
    order["items"].push_back(std::move(line));
  }
  document.orderAmount = FormatAmount(amount);
  order["orderAmount"] = document.orderAmount;
  upload.Add(order, Trim(document.sourceOrderCode), DocumentKey(headers, h, Kind::kIdColumn));
  upload.lines += static_cast<int>(items.size());

  // Per line: the document's mark, then the line's log row. A mark
  // touches only documents still new, so once queued for a document a
  // repeat of the same text would change nothing and is left out.
  std::string lastMark;
  for (std::size_t i = 0; i < items.size(); ++i) {
    document.itemNo = Trim(items.Get(i, "itemNo"));
    document.medicineCode = Trim(items.Get(i, "medicineCode"));
    document.medicineName = Trim(items.Get(i, "medicineName"));
    document.medicineCommonName = Trim(items.Get(i, "medicineCommonName"));
    document.specification = Trim(items.Get(i, "specification"));
    document.manufacturer = Trim(items.Get(i, "manufacturer"));
    document.medicineUnit = Trim(items.Get(i, "medicineUnit"));
    document.quantity = Trim(items.Get(i, "quantity"));
    document.unitName = Trim(items.Get(i, "unitName"));
    document.unitPrice = Trim(items.Get(i, "unitPrice"));
    document.totalPrice = Trim(items.Get(i, "totalPrice"));
    document.batchNumber = Trim(items.Get(i, "batchNumber"));
    document.productionDate = Trim(items.Get(i, "productionDate"));
    document.expiringDate = Trim(items.Get(i, "expiringDate"));
    document.uploadFlag = "1";
    std::string mark = Kind::Mark(erp_, document);
    if (mark != lastMark) {
      lastMark = mark;
      upload.Queue(std::move(mark));
    }
    upload.Queue(Kind::Log(erp_, document));
  }
  return Fate::Added;
}

// The documents of a kind go as requests of at most maxElementsPerPost_
// documents (business-mode sales: one request of at most 300 per cycle).
// Where the adapter honours the row limit, the header query is read one page
// (of one or more requests) at a time, each after the previous page was
// recorded, so it lists only documents still new; otherwise its one list is
// cut into requests.
template <class Kind>
int PushEngine::UploadDocuments(bool business) {
  using Record = typename Kind::Record;
  const Labels& labels = business ? Kind::kBusiness : Kind::kPharmacy;
  Upload upload(labels, business ? Apply::Batch : PharmacyApply());
  UploadRun run(labels);

  const bool oneRequest = business && Kind::kLimitInBusiness;
  const int bound = oneRequest ? kBusinessSaleLimit : maxElementsPerPost_;
  Record filter{};
  filter.uploadFlag = "0";
  if (oneRequest) filter.topCount = kBusinessSaleLimit;
  const std::string headerSql = Kind::Header(erp_, filter);
  if (IsBlank(headerSql)) return 0;
  Record probe = filter;
  probe.topCount = bound;
  const bool paged = !oneRequest && Kind::Header(erp_, probe) != headerSql;
  const int pageRows = std::max(bound, kHeaderRowsPerRead);

  // Documents left out this cycle (they stay new and are listed again), and
  // those the previous page sent or retired: listed again, their mark did
  // not take, and they must not go twice.
  std::set<std::string> leftOut;
  std::set<std::string> previous;
  bool heldLoaded = false;  // asked only when there is something new
  try {
    for (;;) {
      Record page = filter;
      if (paged)
        page.topCount = static_cast<int>(
            std::min<std::size_t>(static_cast<std::size_t>(pageRows) + leftOut.size(), std::numeric_limits<int>::max()));
      db::Rows headers = Query(paged ? Kind::Header(erp_, page) : headerSql);
      if (!heldLoaded && !headers.empty()) {
        LoadHeld(run);
        heldLoaded = true;
      }
      std::set<std::string> handled;
      // Documents refused alone, or not reached by the isolation, wait for
      // a later cycle.
      const auto deliver = [&] {
        const bool delivered = Deliver(upload, run);
        for (const auto& refused : upload.refusedKeys) {
          leftOut.insert(refused);
          handled.erase(refused);
        }
        return delivered;
      };
      bool progress = false;
      for (std::size_t h = 0; h < headers.size(); ++h) {
        const std::string key = DocumentKey(headers, h, Kind::kIdColumn);
        if (leftOut.count(key)) continue;
        if (const std::string code = Trim(headers.Get(h, "sourceOrderCode")); IsHeld(run, code)) {
          // A held document never goes with others; it is tried alone when due.
          leftOut.insert(key);
          progress = true;
          if (!HeldDue(run, code)) continue;
          Upload single(labels, upload.apply);
          const Fate fate = AddDocument<Kind>(single, headers, h, business);
          if (fate == Fate::NoItemQuery) return run.requests > 0 ? Finish(run) : 0;
          if (fate == Fate::Added) {
            single.parts.front().code = code;
            RetryHeld(single, run);
            if (!run.failure.empty()) return Finish(run);
          } else if (fate == Fate::Retired) {
            TTaveloHeld held;
            held.heldKind = labels.heldKind;
            held.heldCode = code;
            if (!preview_) Execute(HeldDeleteSql(erp_, held));
            run.held.erase(code);
          }
          continue;
        }
        if (previous.count(key)) {
          WriteErrorLog(std::string(labels.failure) + " " + Trim(headers.Get(h, "sourceOrderCode")) +
                        ": still new after it was marked");
          leftOut.insert(key);
          progress = true;
          continue;
        }
        if (upload.elements >= bound) {
          if (oneRequest) break;
          if (!deliver() || StopBetweenRequests(run)) return Finish(run);
          upload.Reset();
        }
        switch (AddDocument<Kind>(upload, headers, h, business)) {
          case Fate::NoItemQuery:
            // Nothing of this request is sent or recorded.
            return run.requests > 0 ? Finish(run) : 0;
          case Fate::LeftOut:
            leftOut.insert(key);
            break;
          case Fate::Added:
          case Fate::Retired:
            if (paged) handled.insert(key);
            break;
        }
        progress = true;
      }
      const bool lastPage = !paged || headers.size() < static_cast<std::size_t>(page.topCount);
      headers = db::Rows();  // not needed while posting
      if (!upload.Empty()) {
        if (!deliver()) return Finish(run);
        upload.Reset();
      }
      if (lastPage || !progress || StopBetweenRequests(run)) break;
      previous = std::move(handled);
    }
  } catch (const std::exception& e) {
    // A query that fails leaves the upload for the cycle to catch; what
    // earlier requests delivered is reported first.
    if (run.requests > 0 && uploadObserver_) {
      UploadReport report;
      report.operation = labels.operation;
      report.documents = run.documents;
      report.lines = run.lines;
      report.requests = run.requests;
      report.posted = true;
      report.answer = run.answer;
      report.failure = std::string("raised: ") + e.what();
      uploadObserver_(report);
    }
    throw;
  }
  return Finish(run);
}

int PushEngine::UploadStockIn() { return UploadDocuments<StockInKind>(false); }
int PushEngine::UploadStockOut() { return UploadDocuments<StockOutKind>(false); }
int PushEngine::UploadSaleOrder() { return UploadDocuments<SaleOrderKind>(false); }
int PushEngine::UploadSaleOrderReturned() { return UploadDocuments<SaleOrderReturnedKind>(false); }
int PushEngine::UploadBusinessStockIn() { return UploadDocuments<StockInKind>(true); }
int PushEngine::UploadBusinessStockOut() { return UploadDocuments<StockOutKind>(true); }
int PushEngine::UploadBusinessSaleOrder() { return UploadDocuments<SaleOrderKind>(true); }
int PushEngine::UploadBusinessSaleOrderReturned() { return UploadDocuments<SaleOrderReturnedKind>(true); }

}  // namespace tavelo
