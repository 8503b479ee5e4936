/*
 * Runs the soak end to end and checks what it leaves behind. Setup builds a fresh MariaDB database
 * with one login per agent and fixture goods, writes each agent's home, and starts the platform
 * simulator and the agent processes. A writer thread then keeps adding ERP documents while Run
 * injects weighted faults at random gaps, followed by a calm period that lasts until nothing new
 * is left. Collect and Check then turn the database and the simulator's answers into a verdict.
 * The fault helpers share one control_ connection, which each closes on error so that the next
 * call reopens it, for example after a server restart.
 */
#include "soak/Soak.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

#include "config/IniFile.h"
#include "config/Settings.h"
#include "engine/Preparation.h"
#include "erp/NfkyFixture.h"
#include "model/SqlText.h"
#include "store/Connection.h"
#include "store/PushLockSql.h"
#include "store/UnitTaveloPlatform.h"
#include "support/SpawnRun.h"
#include "util/Paths.h"

namespace tavelo::soak {

namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

// Fixture goods SK001..SK030 are inserted; the writer draws goods above kAllowedGoods to make
// lines, and now and then whole documents, that must never be uploaded.
constexpr int kGoods = 30;
constexpr int kAllowedGoods = 24;  // SK001..SK024 may be uploaded; the rest never
constexpr const char* kStartDate = "2020-03-01";
constexpr const char* kAgentPassword = "soak-agent-pw";

// Every value spliced into SQL text passes through here, since document codes, names and batches
// can carry quotes.
std::string Lit(const std::string& text) { return Q(text, Dialect::MySql); }

// Zero-pads to three digits, so 7 gives "SK007" and 24 gives "SK024", matching the medicine codes
// allowed in SetUpDatabase.
std::string GoodCode(int id) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "SK%03d", id);
  return buffer;
}

// Splits each line at its first '=', so a value may itself contain '='; lines without '=' are
// skipped, a later duplicate key wins, and a missing file gives an empty map.
std::map<std::string, std::string> ReadEnvFile(const std::string& file) {
  std::map<std::string, std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

// Single-quotes text for /bin/sh: each embedded quote becomes '\'' (close, escaped quote, reopen),
// so a'b becomes 'a'\''b'.
std::string Shell(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void SleepMs(long long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Works on a copy; for an even count it takes the upper middle, so {1,2,3,4} gives 3. An empty
// vector gives 0.
long Median(std::vector<long> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// rng_ comes from the seed, so fault choices, gaps and targets repeat for the same seed even
// though their timing does not.
Soak::Soak(Options options) : o_(std::move(options)), rng_(o_.seed), work_(o_.work) {}

// The writer is stopped first, because it writes through the database, and the join waits out its
// current sleep of up to 350 ms. Each agent still running is then killed and reaped, so none
// outlives the harness.
Soak::~Soak() {
  writerStop_ = true;
  if (writer_.joinable()) writer_.join();
  for (Agent& a : agents_)
    if (a.pid > 0) {
      ::kill(a.pid, SIGKILL);
      ::waitpid(a.pid, nullptr, 0);
    }
}

// ---------------------------------------------------------------------------
// Setting up: the database, its users, the program homes

void Soak::SetUpDatabase() {
  // The server's env file supplies DSN, PORT and SOCKET; PORT is required below, and SOCKET is
  // required when StopServer does an orderly shutdown.
  const auto env = ReadEnvFile(o_.dbDir + "/env");
  dsn_ = env.count("DSN") ? env.at("DSN") : "tavelo_test";
  erp_ = GetErpKind(3);
  erp_.dbLoginType = "1";
  erp_.dbIp = dsn_;
  // With no database name the admin connection is not bound to the database it is about to drop
  // and recreate.
  erp_.dbName = "";
  {
    db::OdbcDatabase admin;
    admin.Open(OdbcConnectionString(erp_));
    // Dropping first makes every run start from an empty database of the same name.
    admin.Execute("DROP DATABASE IF EXISTS `" + dbName_ + "`");
    admin.Execute("CREATE DATABASE `" + dbName_ + "` CHARACTER SET utf8mb4");
    // One login per agent, so that the server tells whose sessions are whose.
    for (int i = 0; i < o_.agents; ++i)
      for (const char* host : {"127.0.0.1", "localhost"}) {
        const std::string user = "'soak_a" + std::to_string(i) + "'@'" + host + "'";
        admin.Execute("CREATE USER IF NOT EXISTS " + user + " IDENTIFIED BY '" + kAgentPassword + "'");
        admin.Execute("GRANT ALL PRIVILEGES ON `" + dbName_ + "`.* TO " + user);
      }
  }
  // The agents' data sources beside the server's own one.
  const char* ini = std::getenv("ODBCINI");
  // The agents' data sources are appended to a copy of the current ODBC ini; setenv then points
  // this process, and every agent spawned later, at that copy.
  std::ifstream in(ini ? ini : "");
  const fs::path copy = work_ / "odbc.ini";
  std::ofstream out(copy);
  out << in.rdbuf() << "\n";
  // Each section is named after its agent's login; SetUpHomes sets the agent's dbIp to that name,
  // so each agent connects as its own user.
  for (int i = 0; i < o_.agents; ++i)
    out << "[soak_a" << i << "]\nDriver=MariaDB\nServer=127.0.0.1\nPort=" << env.at("PORT") << "\nUser=soak_a" << i
        << "\nPassword=" << kAgentPassword << "\nCharset=utf8mb4\n\n";
  // The copy is closed and flushed before ODBCINI points at it and before control_ opens through
  // ODBC.
  out.close();
  ::setenv("ODBCINI", copy.c_str(), 1);

  // From here on erp_ names the soak database; control_, LockHolder, KillSessions, Quiet, Collect
  // and the writer all connect with these settings.
  erp_.dbName = dbName_;
  control_.Open(OdbcConnectionString(erp_));
  testing::RunAll(control_, testing::NfkySchema());
  control_.Execute("insert into t_bas_manufacturer values (1, '华北制药'), (2, 'O''Brien Pharma')");
  control_.Execute("insert into t_bas_code values ('UNIT', '', '单位', 'unit'), ('U01', 'UNIT', '盒', ''), "
                   "('U02', 'UNIT', '瓶', '')");
  // Every fifth good is split (split count 10 and matching inventory columns), every seventh has a
  // quoted name, multiples of 3 get unit U02, and each good's stock is 10 plus its id.
  std::string goods, inventory;
  for (int id = 1; id <= kGoods; ++id) {
    const bool split = id % 5 == 0;
    goods += std::string(goods.empty() ? "" : ", ") + "(" + std::to_string(id) + ", " + Lit(GoodCode(id)) + ", " +
             Lit(id % 7 == 0 ? "维C's 片" + std::to_string(id) : "药品" + std::to_string(id)) + ", " +
             Lit("通用名" + std::to_string(id)) + ", '10mg*12', " + std::to_string(1 + id % 2) + ", " +
             (id % 3 ? "'U01'" : "'U02'") + ", " + (split ? "10" : "1") + ")";
    inventory += std::string(inventory.empty() ? "" : ", ") + "(" + std::to_string(id) + ", " +
                 std::to_string(10 + id) + ", " + (split ? "'粒', 10, 5" : "'', 0, 0") + ")";
  }
  control_.Execute("insert into t_bas_goods values " + goods);
  control_.Execute("insert into t_warehouse_inventory values " + inventory);

  // Any table error fails setup, but the thrown message carries only sourceError.
  const PreparationReport report = PrepareLogStore(control_, erp_, kStartDate);
  if (!report.tableErrors.empty() || !report.sourceError.empty())
    throw std::runtime_error("the log store could not be prepared: " + report.sourceError);
  // The credentials are the simulator's own constants, so the agents' token requests succeed
  // unless a fault scripts a refusal.
  SaveConfigValue(control_, erp_, "clientId", testing::PlatformSim::kClientId);
  SaveConfigValue(control_, erp_, "clientSecret", testing::PlatformSim::kClientSecret);
  SaveConfigValue(control_, erp_, "pharmacyId", testing::PlatformSim::kUserId);
  SaveConfigValue(control_, erp_, "pharmacyName", "演示大药房");
  SaveConfigValue(control_, erp_, "minuteCount", "1");
  // Only SK001..SK024 are marked allowed. Each statement is built from a copy of erp_ with
  // prepareStep "201", so erp_ itself keeps its settings.
  for (int id = 1; id <= kAllowedGoods; ++id) {
    TTaveloMedicine m;
    m.medicineCode = GoodCode(id);
    m.allowFlag = "1";
    m.medicineName = "药品" + std::to_string(id);
    TTaveloErp e = erp_;
    e.prepareStep = "201";
    control_.Execute(MedicineAllowSql(e, m));
  }
}

// Each agent gets its settings written after SetProgramHome has pointed at its home, so the order
// of those calls inside the loop matters.
void Soak::SetUpHomes() {
  for (int i = 0; i < o_.agents; ++i) {
    Agent a;
    a.index = i;
    a.dbUser = "soak_a" + std::to_string(i);
    a.home = work_ / ("agent" + std::to_string(i));
    fs::create_directories(a.home);
    SetProgramHome(a.home);
    LocalSettings local;
    local.erpTypeId = "3";
    local.dbLoginType = "1";
    // dbIp holds the agent's DSN name from odbc.ini, not a host.
    local.dbIp = a.dbUser;
    local.dbName = dbName_;
    WriteLocalSettings(local);
    const std::pair<const char*, std::string> options[] = {
        {"httpTimeout", std::to_string(o_.httpTimeoutSeconds)},
        {"httpConnectTimeout", std::to_string(o_.httpTimeoutSeconds)},
        {"dbConnectTimeout", "3"},
        // Small, so that a backlog goes as several requests.
        {"maxElementsPerPost", "8"},
    };
    for (auto [key, value] : options) IniValue(kAgentSection, key, value, IniMode::Write);
    agents_.push_back(std::move(a));
  }
  // CyclesRun keeps one read offset and one cycle count per agent, indexed like agents_.
  logOffsets_.assign(agents_.size(), 0);
  logCycles_.assign(agents_.size(), 0);
}

// ---------------------------------------------------------------------------
// The agents

void Soak::StartAgent(Agent& agent) {
  // The simulator must already exist, since its base URL is passed to every agent.
  const std::map<std::string, std::string> env = {
      {"TAVELO_HOME", agent.home.string()},
      {"TAVELO_PLATFORM_URL", sim_->baseUrl()},
      {"TAVELO_RUN_TICK_MS", std::to_string(o_.tickMs)},
  };
  // The agent's output goes to run.log in its home; CyclesRun counts cycles from that file.
  const pid_t pid = testing::SpawnRun(o_.pushBin, env, (agent.home / "run.log").string(), true);
  agent.pid = pid;
  agent.expectExit = false;
  // Report shows the number of starts, and plots the memory trend only for an agent started
  // exactly once.
  agent.starts++;
}

// Returns the milliseconds the agent took to exit, 0 when it was not running, and -1 when it
// outlived waitMs and had to be SIGKILLed, which is also recorded as a finding. pid is cleared so
// Housekeeping does not restart it; the caller restarts it.
long long Soak::SignalAgent(Agent& agent, int signal, int waitMs) {
  if (agent.pid <= 0) return 0;
  agent.expectExit = true;
  const long long start = NowMs();
  ::kill(agent.pid, signal);
  int status = 0;
  // Polls every 10 ms; WNOHANG returns 0 while the child still runs.
  while (::waitpid(agent.pid, &status, WNOHANG) == 0) {
    if (NowMs() - start > waitMs) {
      findings_.push_back("agent " + std::to_string(agent.index) + " was still running " + std::to_string(waitMs) +
                          " ms after signal " + std::to_string(signal));
      ::kill(agent.pid, SIGKILL);
      ::waitpid(agent.pid, nullptr, 0);
      agent.pid = -1;
      return -1;
    }
    SleepMs(10);
  }
  // SIGTERM must end in a normal exit with status 0; dying by a signal or with any other status is
  // a finding. Other signals are not judged.
  if (signal == SIGTERM && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
    findings_.push_back("agent " + std::to_string(agent.index) + " ended on SIGTERM with status " +
                        std::to_string(status));
  agent.pid = -1;
  return NowMs() - start;
}

// With several agents agent 0 is never chosen: with three, Uniform(1, 2) picks agent 1 or 2. That
// lets agent 0 stay one process all along, the case Report's memory trend needs.
Agent& Soak::KillableAgent() {
  if (agents_.size() == 1) return agents_[0];
  return agents_[Uniform(1, static_cast<int>(agents_.size()) - 1)];
}

// An agent whose pid is still set exited without SignalAgent, so the exit is recorded as a finding
// and the agent restarted. Memory is sampled at most every 2 s.
void Soak::Housekeeping() {
  for (Agent& a : agents_) {
    if (a.pid <= 0) continue;
    int status = 0;
    // Skips agents still running (0) and also any waitpid error (-1).
    if (::waitpid(a.pid, &status, WNOHANG) != a.pid) continue;
    findings_.push_back("agent " + std::to_string(a.index) + " (pid " + std::to_string(a.pid) +
                        ") ended by itself with status " + std::to_string(status) + " at t=" +
                        std::to_string(NowMs()));
    a.pid = -1;
    StartAgent(a);
  }
  if (NowMs() - lastSampleMs_ >= 2000) SampleMemory();
}

// Reads VmRSS in kB from /proc; atol starts after "VmRSS:", skips the spaces and stops at " kB".
void Soak::SampleMemory() {
  lastSampleMs_ = NowMs();
  for (const Agent& a : agents_) {
    if (a.pid <= 0) continue;
    std::ifstream in("/proc/" + std::to_string(a.pid) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("VmRSS:", 0) == 0) {
        memory_.push_back({lastSampleMs_, a.index, a.pid, std::atol(line.c_str() + 6)});
        break;
      }
  }
}

// Waits in slices of at most 50 ms with Housekeeping before each, so dead agents are restarted and
// memory sampled during every wait, including those inside faults.
void Soak::Pause(int ms) {
  const long long end = NowMs() + ms;
  while (NowMs() < end) {
    Housekeeping();
    SleepMs(std::min<long long>(50, std::max<long long>(1, end - NowMs())));
  }
}

// Cycle bodies the agents ran, from what each printed.
long Soak::CyclesRun() {
  // Reads each run.log only from where the last call stopped, so repeated calls stay cheap. The
  // totals accumulate in logCycles_.
  long total = 0;
  for (std::size_t i = 0; i < agents_.size(); ++i) {
    std::ifstream in(agents_[i].home / "run.log", std::ios::binary);
    in.seekg(static_cast<std::streamoff>(logOffsets_[i]));
    std::string line;
    while (std::getline(in, line)) {
      // A last line without a newline sets eof; it is left unconsumed and read again whole on the
      // next call.
      if (in.eof()) break;  // a line still being written
      // The +1 assumes each line ended in a single '\n'.
      logOffsets_[i] += line.size() + 1;
      if (line.find(" cycle delivered") != std::string::npos || line.find(" cycle did not deliver") != std::string::npos)
        logCycles_[i]++;
    }
    total += logCycles_[i];
  }
  return total;
}

// ---------------------------------------------------------------------------
// What the faults act on

void Soak::Script(const ordered_json& script) { sim_->Script(script); }

// 0 when record.jsonl does not exist yet; callers take it as the offset from which new requests
// count.
std::uintmax_t Soak::RecordSize() const {
  std::error_code ec;
  const auto size = fs::file_size(work_ / "record.jsonl", ec);
  return ec ? 0 : size;
}

// Tails record.jsonl from the offset, returning true at the first entry for the given path, or for
// any path when it is empty. Lines that do not parse are skipped, and a partial last line is
// re-read. It polls through Pause(20) and gives up after timeoutMs.
bool Soak::WaitForArrival(std::uintmax_t after, const std::string& path, int timeoutMs) {
  const long long end = NowMs() + timeoutMs;
  std::uintmax_t offset = after;
  while (NowMs() < end) {
    std::ifstream in(work_ / "record.jsonl", std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;
      offset += line.size() + 1;
      const ordered_json entry = ordered_json::parse(line, nullptr, false);
      if (entry.is_object() && (path.empty() || entry.value("path", "") == path)) return true;
    }
    Pause(20);
  }
  return false;
}

// Maps the lock holder's database user to an agent index. Returns -1 when nothing holds the lock,
// when the user is no agent's, or when the query fails; a failure closes control_ so the next call
// reopens it.
int Soak::LockHolder() {
  try {
    if (!control_.IsOpen()) control_.Open(OdbcConnectionString(erp_));
    const db::Rows rows = control_.Query(PushLockHolderSql(erp_));
    if (rows.empty()) return -1;
    const std::string user = rows.GetOr(0, "holderUser");
    for (const Agent& a : agents_)
      if (a.dbUser == user) return a.index;
  } catch (const std::exception&) {
    control_.Close();
  }
  return -1;
}

// Kills every server session of the agent's login and counts only the KILLs that succeeded; a
// session gone in the meantime is skipped. If the listing fails the connection is closed and 0 is
// returned.
int Soak::KillSessions(const Agent& agent) {
  int killed = 0;
  try {
    if (!control_.IsOpen()) control_.Open(OdbcConnectionString(erp_));
    const db::Rows rows =
        control_.Query("select ID from information_schema.PROCESSLIST where USER = " + Lit(agent.dbUser));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      try {
        control_.Execute("KILL " + rows.row(i).at(0));
        ++killed;
      } catch (const std::exception&) {
        // gone already
      }
    }
  } catch (const std::exception&) {
    control_.Close();
  }
  return killed;
}

// Reads the server's pid, then SIGKILLs it for a crash or asks the admin tool for an orderly
// shutdown. It waits up to 30 s for the process to vanish, throws if it does not, and closes
// control_ because its connection died with the server.
void Soak::StopServer(bool crash) {
  std::ifstream in(o_.dbDir + "/mariadbd.pid");
  pid_t pid = 0;
  in >> pid;
  if (pid <= 0) throw std::runtime_error("no server pid in " + o_.dbDir);
  if (crash) {
    ::kill(pid, SIGKILL);
  } else {
    const auto env = ReadEnvFile(o_.dbDir + "/env");
    std::system(("mariadb-admin --no-defaults --protocol=socket --socket=" + Shell(env.at("SOCKET")) +
                 " -uroot shutdown >/dev/null 2>&1")
                    .c_str());
  }
  const long long end = NowMs() + 30000;
  while (::kill(pid, 0) == 0 && NowMs() < end) Pause(50);
  if (::kill(pid, 0) == 0) throw std::runtime_error("the server did not stop");
  control_.Close();
}

// Tries the resume script up to three times, 1 s apart, and throws when all fail; Run also calls
// this after a fault throws, to leave a server running.
void Soak::ResumeServer() {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (std::system((Shell(o_.mariadbScript) + " resume " + Shell(o_.dbDir) + " >/dev/null").c_str()) == 0) return;
    Pause(1000);
  }
  throw std::runtime_error("the server did not come back");
}

// Returns a copy under the mutex, because the writer thread appends to the list.
std::vector<std::string> Soak::RefusedCodes() const {
  std::lock_guard lock(refusedMutex_);
  return refusedCodes_;
}

// All codes go into one refuse-codes rule for every path; an empty list scripts nothing.
void Soak::RefuseCodes(const std::vector<std::string>& codes) {
  if (!codes.empty())
    Script({{"path", "*"}, {"mode", "refuse-codes"}, {"codes", codes}, {"code", 400}, {"msg", "单据有误"}});
}

// ---------------------------------------------------------------------------
// The ERP at work: new documents and stock changes all the time

void Soak::WriterLoop(std::uint64_t seed) {
  // The writer has its own generator and its own connection, since it runs on its own thread
  // beside control_.
  std::mt19937_64 rng(seed);
  auto uniform = [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
  db::OdbcDatabase db(3);
  // Sales and sale returns share one counter because both become t_retail_order rows with these
  // ids. The first id of each counter is 1001.
  int instore = 1000, outstore = 1000, retail = 1000;
  // sale, sale return, stock-in, stock-out, stock change
  const int weights[] = {40, 12, 20, 10, 18};
  while (!writerStop_) {
    SleepMs(uniform(50, 350));
    int pick = uniform(1, 100);
    int kind = 0;
    while (pick > weights[kind]) pick -= weights[kind++];
    try {
      if (!db.IsOpen()) db.Open(OdbcConnectionString(erp_));
      // A stock change sets one random good's count and adds no document.
      if (kind == 4) {
        db.Execute("update t_warehouse_inventory set standardUnitCount = " + std::to_string(uniform(0, 500)) +
                   " where goodsId = " + std::to_string(uniform(1, kGoods)));
        writerStockChanges_++;
        continue;
      }
      int& counter = kind <= 1 ? retail : kind == 2 ? instore : outstore;
      const int id = ++counter;
      const char* prefix = kind == 0 ? "LS" : kind == 1 ? "TH" : kind == 2 ? "RK" : "CK";
      const std::string base = prefix + std::to_string(id);
      // ERP numbers are outside input: now and then a quote and Chinese.
      const std::string code = id % 9 == 0 ? base + "-甲'乙" : base;
      const int lines = uniform(1, 4);
      // About one document in 25 uses only goods above kAllowedGoods; it has no allowed line, and
      // the check counts it as retired.
      const bool noneAllowed = uniform(1, 100) <= 4;
      std::vector<std::string> statements;
      double total = 0;
      for (int sno = 1; sno <= lines; ++sno) {
        // Otherwise the first line is always an allowed good, so every other document has at least
        // one line to upload.
        const int good = noneAllowed ? uniform(kAllowedGoods + 1, kGoods)
                                     : sno == 1 ? uniform(1, kAllowedGoods) : uniform(1, kGoods);
        const std::string batch = (id % 10 == 3 ? "批" : "B") + base + "-" + std::to_string(sno);
        const int quantity = uniform(1, 20);
        const double price = uniform(100, 9999) / 100.0;
        total += quantity * price;
        // About one line in four has no manufacture date.
        const std::string made = uniform(0, 3) == 0 ? "NULL" : "'2025-01-0" + std::to_string(uniform(1, 9)) + "'";
        if (kind <= 1) {
          const char* status = kind == 0 ? "'A'" : "'T'";
          // Only goods that are split in the fixture (multiples of 5) can be sold split, half the
          // time.
          const bool split = good % 5 == 0 && uniform(0, 1) == 1;
          statements.push_back(
              "insert into t_retail_order_detail (retailOrderId, sno, GoodsId, IsSplit, UseUnitCount, UnitPrice, "
              "TotalAmount, discountAmount, factAmount, BatchNo, ManufactureDt, ValidityDt, status) values (" +
              std::to_string(id) + ", " + std::to_string(sno) + ", " + std::to_string(good) + ", " +
              (split ? "'T'" : "'F'") + ", " + std::to_string(quantity) + ", " + std::to_string(price) + ", " +
              std::to_string(quantity * price) + ", 0, " + std::to_string(quantity * price) + ", " + Lit(batch) +
              ", " + made + ", NULL, " + status + ")");
        } else {
          const std::string table = kind == 2 ? "t_warehouse_instore_details" : "t_warehouse_outstore_details";
          const std::string key = kind == 2 ? "instoreId" : "outstoreId";
          statements.push_back("insert into " + table + " (" + key +
                               ", sno, GoodsId, standardunitcount, price, BatchNo, ManufactureDt, ValidityDt, "
                               "bizStateflag) values (" +
                               std::to_string(id) + ", " + std::to_string(sno) + ", " + std::to_string(good) + ", " +
                               std::to_string(quantity) + ", " + std::to_string(price) + ", " + Lit(batch) + ", " +
                               made + ", '2028-12-31', 3)");
        }
      }
      // The header follows its lines in the list, but all go in one transaction, so agents never
      // see part of a document.
      if (kind <= 1) {
        statements.push_back("insert into t_retail_order (id, billNo, createdt, status, totalamount, discountAmount, "
                             "factamount) values (" +
                             std::to_string(id) + ", " + Lit(code) + ", now(), " + (kind == 0 ? "'A'" : "'T'") +
                             ", " + std::to_string(total) + ", 0, " + std::to_string(total) + ")");
        // One retail document in three also gets a specialty-drug row.
        if (uniform(0, 2) == 0)
          statements.push_back("insert into t_retail_specialtydrugs values (" + std::to_string(id) + ", " +
                               Lit(uniform(0, 1) ? "张三😀" : "O'Neil") + ", '13800000000', " +
                               Lit(uniform(0, 1) ? "男" : "女") + ", '45')");
      } else {
        const std::string table = kind == 2 ? "t_warehouse_instore" : "t_warehouse_outstore";
        const std::string type = kind == 2 ? "instoreType" : "outstoreType";
        statements.push_back("insert into " + table + " (id, BillNo, createDt, " + type + ", bizStateFlag) values (" +
                             std::to_string(id) + ", " + Lit(code) + ", now(), " +
                             (kind == 2 ? "'10013001'" : "'10013003'") + ", 3)");
      }
      // The platform learns it does not know the sale before the agents can see it.
      if (kind == 0 && refuseNextSales_ > 0) {
        RefuseCodes({code});
        // Each sale requested through RefuseNextSale takes one pending refusal. The code goes to
        // refusedCodes_, which Quiet, Collect and refused.txt then treat as held.
        refuseNextSales_--;
        std::lock_guard lock(refusedMutex_);
        refusedCodes_.push_back(code);
      }
      // A document arrives whole, as the ERP saves it.
      db.BeginTransaction();
      for (const std::string& s : statements) db.Execute(s);
      db.Commit();
      writerDocuments_++;
    } catch (const std::exception&) {
      writerErrors_++;
      try {
        if (db.IsOpen() && db.InTransaction()) db.Rollback();
      } catch (const std::exception&) {
      }
      db.Close();
      SleepMs(200);
    }
  }
}

// ---------------------------------------------------------------------------
// The end: a calm period, then the history and its check

bool Soak::Quiet() {
  // True when no header in the three tables has a NULL or 0 taveloFlag, apart from refused codes,
  // which are meant to stay new. Any error counts as not quiet and closes control_.
  try {
    if (!control_.IsOpen()) control_.Open(OdbcConnectionString(erp_));
    std::string held;
    // Two codes A and B give " and BillNo not in ('A', 'B')"; with no refused codes the clause is
    // left out.
    for (const std::string& code : RefusedCodes()) held += (held.empty() ? "" : ", ") + Lit(code);
    const std::string notHeld = held.empty() ? "" : " and BillNo not in (" + held + ")";
    const db::Rows rows = control_.Query(
        "select (select count(*) from t_warehouse_instore where ifnull(taveloFlag,0)=0" + notHeld +
        ") + (select count(*) from t_warehouse_outstore where ifnull(taveloFlag,0)=0" + notHeld +
        ") + (select count(*) from t_retail_order where ifnull(taveloFlag,0)=0" + notHeld + ")");
    return rows.row(0).at(0) == "0";
  } catch (const std::exception&) {
    control_.Close();
    return false;
  }
}

// Gathers everything Check needs: faults and refused codes from memory; documents, log rows,
// stock, held codes and goods from the database; and each answered request from answers.jsonl.
History Soak::Collect() {
  History h;
  h.agentTimeoutMs = o_.httpTimeoutSeconds * 1000LL;
  h.faults = faults_;
  const std::vector<std::string> refused = RefusedCodes();
  h.refusedCodes.insert(refused.begin(), refused.end());
  if (!control_.IsOpen()) control_.Open(OdbcConnectionString(erp_));

  struct Source {
    const char* kind;
    std::string sql;
    const char* logId;
  };
  const std::string allowedJoin =
      " left join t_bas_goods d on d.id = b.GoodsId left join taveloMedicine c on c.medicineCode = d.goodscode and "
      "c.allowFlag = 1 ";
  // Detail lines join only when their status matches the header's. The left joins keep documents
  // whose lines are all disallowed; such a document is still listed, with no allowed lines.
  auto retail = [&](const char* status) {
    return std::string("select h.id, h.billNo, ifnull(h.taveloFlag, ''), b.BatchNo, c.medicineCode is not null "
                       "from t_retail_order h left join t_retail_order_detail b on b.retailOrderId = h.id and "
                       "b.status = h.status") +
           allowedJoin + "where h.status = '" + status + "' and h.createdt >= '" + kStartDate + "' order by h.id";
  };
  auto store = [&](const char* table, const char* key, const char* typeColumn, const char* type) {
    return std::string("select h.id, h.BillNo, ifnull(h.taveloFlag, ''), b.BatchNo, c.medicineCode is not null from ") +
           table + " h left join " + table + "_details b on b." + key + " = h.id and b.bizStateflag = 3" + allowedJoin +
           "where h." + typeColumn + " = '" + type + "' and h.bizStateFlag = 3 and h.createDt >= '" + kStartDate +
           "' order by h.id";
  };
  // Each kind's query is paired with the id column of its log table.
  const Source sources[] = {
      {"stock-in", store("t_warehouse_instore", "instoreId", "instoreType", "10013001"), "stockInId"},
      {"stock-out", store("t_warehouse_outstore", "outstoreId", "outstoreType", "10013003"), "stockOutId"},
      {"sale-return", retail("T"), "saleOrderReturnedId"},
      {"sale", retail("A"), "saleOrderId"},
  };
  for (const Source& s : sources) {
    const db::Rows rows = control_.Query(s.sql);
    std::string lastId;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& r = rows.row(i);
      // Rows come ordered by header id, so a document starts whenever the id changes and its
      // following rows add its lines.
      if (r.at(0) != lastId) {
        lastId = r.at(0);
        h.documents.push_back({s.kind, r.at(1), r.at(2), {}});
      }
      // A multiset, so two allowed lines with the same batch both count.
      if (r.at(4) == "1") h.documents.back().allowedLines.insert(r.at(3));
    }
    std::string table;
    // The log table is looked up by kind name in DocumentKinds.
    for (const DocumentKind& k : DocumentKinds())
      if (std::string(k.name) == s.kind) table = k.logTable;
    const db::Rows logRows =
        control_.Query(std::string("select ") + s.logId + ", sourceOrderCode, batchNumber from " + table);
    for (std::size_t i = 0; i < logRows.size(); ++i)
      h.logRows.push_back({s.kind, std::atoll(logRows.row(i).at(0).c_str()), logRows.row(i).at(1),
                           logRows.row(i).at(2)});
  }
  const db::Rows stock = control_.Query("select stockId, medicineCode, stockQuantity from taveloStock");
  for (std::size_t i = 0; i < stock.size(); ++i)
    h.stockRows.push_back({std::atoll(stock.row(i).at(0).c_str()), stock.row(i).at(1),
                           std::atof(stock.row(i).at(2).c_str())});
  // Only held codes not yet released count as held.
  const db::Rows heldRows = control_.Query("select heldCode from taveloHeld where releaseFlag = 0");
  for (std::size_t i = 0; i < heldRows.size(); ++i) h.heldCodes.insert(heldRows.row(i).at(0));
  const db::Rows goods = control_.Query("select medicineCode, ifnull(uploadFlag, 0) from taveloMedicine where allowFlag = 1");
  for (std::size_t i = 0; i < goods.size(); ++i) {
    h.allowedGoods.insert(goods.row(i).at(0));
    if (goods.row(i).at(1) == "1") h.uploadedGoods.insert(goods.row(i).at(0));
  }

  // Lines that do not parse as a JSON object are skipped.
  std::ifstream in(work_ / "answers.jsonl", std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const ordered_json e = ordered_json::parse(line, nullptr, false);
    if (!e.is_object()) continue;
    Exchange x;
    x.path = e.value("path", "");
    x.body = e.value("body", "");
    x.receivedMs = e.value("receivedMs", 0LL);
    x.answeredMs = e.value("answeredMs", 0LL);
    const ordered_json answer = ordered_json::parse(e.value("answer", ""), nullptr, false);
    // Accepted means not dropped, HTTP 200, and a JSON body with integer code 0 and boolean
    // success true; {"code":0,"success":"true"} is not accepted.
    x.accepted = !e.value("dropped", false) && e.value("status", 0) == 200 && answer.is_object() &&
                 answer.contains("code") && answer["code"].is_number_integer() && answer["code"].get<long long>() == 0 &&
                 answer.contains("success") && answer["success"].is_boolean() && answer["success"].get<bool>();
    h.exchanges.push_back(std::move(x));
  }
  return h;
}

void Soak::Report(const History& history, const Verdict& v, long long faultMs, long long calmMs) {
  std::ostringstream r;
  std::map<std::string, int> byKind;
  for (const FaultEvent& f : faults_) byKind[f.kind]++;
  // CyclesRun brings logCycles_ up to date for the per-agent counts printed below.
  const long cycles = CyclesRun();
  r << "soak: seed " << o_.seed << ", " << o_.agents << (o_.agents == 1 ? " agent" : " agents") << ", minute " << o_.tickMs << " ms, time-out "
    << o_.httpTimeoutSeconds << " s; faults for " << faultMs / 1000 << " s, calm " << calmMs / 1000 << " s\n";
  r << "cycles: " << cycles;
  for (std::size_t i = 0; i < agents_.size(); ++i)
    r << (i ? ", " : " (") << "agent " << i << ": " << logCycles_[i] << " in " << agents_[i].starts << " runs";
  r << ")\n";
  r << "documents: " << v.documents << " with lines to upload, " << v.retired << " without (retired); "
    << writerStockChanges_ << " stock changes; writer errors " << writerErrors_ << "\n";
  r << "faults injected: " << faults_.size();
  // The first key opens the parenthesis and each later one adds a comma.
  for (const auto& [kind, count] : byKind) r << (kind == byKind.begin()->first ? " (" : ", ") << kind << " " << count;
  r << (byKind.empty() ? "" : ")") << "\n";
  r << "lost " << v.lost << ", recorded twice " << v.recordedTwice << ", half recorded " << v.halfRecorded
    << ", held " << v.held << " (" << v.heldListed << " listed as held by the agents, " << v.heldAfterFault
    << " of them refused alone by a passing fault), recorded " << v.recorded
    << "\n";
  r << "sent twice: " << v.sentTwice << " documents (" << v.extraDeliveries << " extra deliveries); accepted requests "
    << v.requestsAccepted << ", not recorded " << v.requestsUnrecorded;
  for (const auto& [why, count] : v.unrecordedExplainedBy)
    r << (why == v.unrecordedExplainedBy.begin()->first ? " (" : ", ") << why << " " << count;
  r << (v.unrecordedExplainedBy.empty() ? "" : ")") << "; stock uploads recorded " << v.stockUploadsRecorded
    << "; catalogue re-sent " << v.catalogueResends << "\n";
  // Memory: each agent's peak; the first agent's over the whole run when
  // it was never killed.
  for (const Agent& a : agents_) {
    std::vector<long> all;
    for (const Sample& s : memory_)
      if (s.agent == a.index) all.push_back(s.kb);
    if (all.empty()) continue;
    r << "agent " << a.index << " RSS: peak " << *std::max_element(all.begin(), all.end()) << " kB over "
      << all.size() << " samples";
    // The trend needs an agent started once and at least 8 samples. With 40 samples q is 10: the
    // early window is samples 5..14, skipping the start-up eighth, and the late one is 30..39.
    if (a.starts == 1 && all.size() >= 8) {
      const std::size_t q = all.size() / 4;
      const std::vector<long> first(all.begin() + static_cast<long>(q / 2), all.begin() + static_cast<long>(q + q / 2));
      const std::vector<long> last(all.end() - static_cast<long>(q), all.end());
      r << "; one process all along: median " << Median(first) << " kB early, " << Median(last) << " kB in the last quarter";
      // Over time: the highest sample of each tenth of the run.
      r << "\n  by tenth of the run (kB):";
      // Each tenth is a slice of the samples; with 8 samples tenth 0 is empty and is skipped.
      for (std::size_t t = 0; t < 10; ++t) {
        const auto from = all.begin() + static_cast<long>(all.size() * t / 10);
        const auto to = all.begin() + static_cast<long>(all.size() * (t + 1) / 10);
        if (from < to) r << " " << *std::max_element(from, to);
      }
    }
    r << "\n";
  }
  // A fresh run writes the files that CheckAgain later reads back; a check-only run leaves them as
  // they are.
  if (!o_.checkOnly) {
    std::ofstream csv(work_ / "rss.csv");
    csv << "ms,agent,pid,rss_kb\n";
    for (const Sample& s : memory_) csv << s.ms << ',' << s.agent << ',' << s.pid << ',' << s.kb << '\n';
    std::ofstream events(work_ / "faults.txt");
    for (const FaultEvent& f : faults_) events << f.startMs << ' ' << f.endMs << ' ' << f.kind << ' ' << f.detail << '\n';
    std::ofstream refused(work_ / "refused.txt");
    for (const std::string& code : RefusedCodes()) refused << code << '\n';
  }
  for (const std::string& f : findings_) r << "finding: " << f << "\n";
  for (const std::string& h : harness_) r << "harness trouble (not counted): " << h << "\n";
  // Findings fail the run just like violations; harness trouble is reported but never fails it.
  if (v.ok() && findings_.empty()) {
    r << "PASS (seed " << o_.seed << ")\n";
  } else {
    r << "FAIL (seed " << o_.seed << ")";
    if (!v.violations.empty()) r << ": " << v.violations.front();
    r << "\n";
    // At most 25 violations are listed, followed by how many more there were.
    for (std::size_t i = 0; i < v.violations.size() && i < 25; ++i) r << "  " << v.violations[i] << "\n";
    if (v.violations.size() > 25) r << "  ... " << v.violations.size() - 25 << " more\n";
  }
  (void)history;
  std::cout << r.str() << std::flush;
  std::ofstream(work_ / "report.txt") << r.str();
}

// The check again over what an earlier run left in its work folder and its
// server's database (the faults as faults.txt has them, the sales the
// platform did not know as refused.txt).
int Soak::CheckAgain() {
  // Connects like SetUpDatabase does, but to the existing database and without dropping or
  // preparing anything.
  const auto env = ReadEnvFile(o_.dbDir + "/env");
  erp_ = GetErpKind(3);
  erp_.dbLoginType = "1";
  erp_.dbIp = env.count("DSN") ? env.at("DSN") : "tavelo_test";
  erp_.dbName = dbName_;
  control_.Open(OdbcConnectionString(erp_));
  std::ifstream in(work_ / "faults.txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    FaultEvent e;
    // Each line holds start, end, kind and then the detail; crashWindow is not stored, so it is
    // restored from the fault table by name.
    words >> e.startMs >> e.endMs >> e.kind;
    std::getline(words, e.detail);
    for (const FaultKind& k : FaultKinds())
      if (e.kind == k.name) e.crashWindow = k.crashWindow;
    faults_.push_back(e);
  }
  std::ifstream refused(work_ / "refused.txt");
  for (std::string code; std::getline(refused, code);) refusedCodes_.push_back(code);
  // Agents get only an index and a home, enough for CyclesRun to read their run.log files.
  for (int i = 0; i < o_.agents; ++i) {
    Agent a;
    a.index = i;
    a.home = work_ / ("agent" + std::to_string(i));
    agents_.push_back(a);
  }
  logOffsets_.assign(agents_.size(), 0);
  logCycles_.assign(agents_.size(), 0);
  const History history = Collect();
  const Verdict verdict = Check(history);
  Report(history, verdict, 0, 0);
  return verdict.ok() ? 0 : 1;
}

int Soak::Run() {
  if (o_.checkOnly) return CheckAgain();
  fs::create_directories(work_);
  std::cout << "soak: seed " << o_.seed << ", " << o_.agents << " agents, " << o_.minutes << " minutes of faults"
            << (o_.cycles ? ", at most " + std::to_string(o_.cycles) + " cycles" : "") << "; work in " << work_.string()
            << std::endl;
  SetUpDatabase();
  SetUpHomes();
  // The simulator must exist before any agent starts, because StartAgent passes on its base URL. A
  // 5 s token lifetime makes renewals frequent.
  sim_ = std::make_unique<testing::PlatformSim>(std::vector<std::string>{
      "--record", (work_ / "record.jsonl").string(), "--answers", (work_ / "answers.jsonl").string(),
      "--token-lifetime", "5"});
  for (Agent& a : agents_) StartAgent(a);
  // The writer's seed is derived from the run seed, so its documents repeat with the seed too.
  writer_ = std::thread([this, seed = o_.seed * 7919 + 17] { WriterLoop(seed); });

  std::vector<const FaultKind*> enabled;
  int totalWeight = 0;
  // A kind runs only when its weight is positive and, when onlyKinds is given, when it is named
  // there.
  for (const FaultKind& k : FaultKinds()) {
    if (k.weight <= 0) continue;
    if (!o_.onlyKinds.empty() && std::find(o_.onlyKinds.begin(), o_.onlyKinds.end(), k.name) == o_.onlyKinds.end())
      continue;
    enabled.push_back(&k);
    totalWeight += k.weight;
  }
  const long long start = NowMs();
  const long long end = start + static_cast<long long>(o_.minutes * 60000);
  long long nextProgress = start + 30000;
  // Gaps are exponential with mean faultGapSeconds, at least 0.1 s, and each wait is capped at 10
  // s below.
  std::exponential_distribution<double> gap(1.0 / std::max(0.1, o_.faultGapSeconds));
  // Faults stop at the end of the time or once the agents have run the given number of cycles.
  while (NowMs() < end && (o_.cycles <= 0 || CyclesRun() < o_.cycles)) {
    Pause(static_cast<int>(std::min(10.0, gap(rng_)) * 1000));
    if (NowMs() >= end || enabled.empty()) continue;
    // Weighted choice: with every kind enabled the weights total 63, and a pick of 20 passes
    // refuse (12 left) and http500 (4 left) and lands on malformed.
    int pick = Uniform(1, totalWeight);
    const FaultKind* kind = enabled.front();
    for (const FaultKind* k : enabled) {
      if (pick <= k->weight) {
        kind = k;
        break;
      }
      pick -= k->weight;
    }
    FaultEvent e;
    e.kind = kind->name;
    e.crashWindow = kind->crashWindow;
    // Injectors that act only after waiting for an exchange reset startMs to the moment they act.
    e.startMs = NowMs();
    // An exception from an injector, such as StopServer or ResumeServer throwing, is the harness's
    // own trouble; a resume attempt follows so the run goes on with a server.
    try {
      kind->inject(*this, e);
    } catch (const std::exception& error) {
      // The harness's own trouble, not the agents': told apart in the report.
      harness_.push_back(std::string(kind->name) + ": " + error.what());
      try {
        ResumeServer();
      } catch (const std::exception&) {
      }
    }
    // endMs covers everything the injector did, including its pauses and restarts.
    e.endMs = NowMs();
    faults_.push_back(e);
    if (NowMs() >= nextProgress) {
      nextProgress += 30000;
      std::cout << "  " << (NowMs() - start) / 1000 << " s: " << CyclesRun() << " cycles, " << writerDocuments_
                << " documents, " << faults_.size() << " faults" << std::endl;
    }
  }
  const long long faultMs = NowMs() - start;

  // Calm: no new documents, no faults; every agent up; scripts gone.
  writerStop_ = true;
  // The writer is joined so no document is added during the calm.
  writer_.join();
  sim_->ForgetRequests();
  // A platform that does not know a document goes on not knowing it.
  RefuseCodes(RefusedCodes());
  const long long calmStart = NowMs();
  const long long calmEnd = calmStart + o_.calmSeconds * 1000LL;
  const long cyclesAtCalm = CyclesRun();
  int quietChecks = 0;
  // Calm checks begin only after the HTTP timeout plus 3 s and at least two cycles per agent since
  // calm began. Three quiet checks in a row, 1 s apart, end the calm early; otherwise it lasts
  // calmSeconds.
  while (NowMs() < calmEnd) {
    Pause(1000);
    // Answers held past the time-out have come back, and each agent ran
    // cycles since.
    if (NowMs() - calmStart < (o_.httpTimeoutSeconds + 3) * 1000LL || CyclesRun() < cyclesAtCalm + 2 * o_.agents) {
      quietChecks = 0;
      continue;
    }
    quietChecks = Quiet() ? quietChecks + 1 : 0;
    if (quietChecks >= 3) break;
  }
  // Every agent is stopped with SIGTERM; a slow or unclean exit becomes a finding.
  for (Agent& a : agents_) SignalAgent(a, SIGTERM, 10000);
  const long long calmMs = NowMs() - calmStart;
  // The simulator stops before Collect reads its answers file.
  sim_->Stop();

  const History history = Collect();
  const Verdict verdict = Check(history);
  Report(history, verdict, faultMs, calmMs);
  // Exit status 1 on any violation or finding.
  return verdict.ok() && findings_.empty() ? 0 : 1;
}

}  // namespace tavelo::soak
