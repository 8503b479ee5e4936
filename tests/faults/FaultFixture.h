// The fault suite's common ground: an nfky ERP database on a MariaDB server,
// the local platform, and one engine between them whose platform calls and
// database calls can be interrupted on purpose.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/OdbcDatabase.h"
#include "engine/PushEngine.h"
#include "erp/NfkyFixture.h"
#include "util/DayLog.h"
#include "engine/Preparation.h"
#include "store/UnitTaveloPlatform.h"
#include "support/MariaDb.h"
#include "support/NfkyPushDatabase.h"
#include "support/PlatformSim.h"
#include "support/TempHome.h"
#include "util/Clock.h"
#include "util/TextCodec.h"

extern char** environ;

namespace tavelo::faults {

using nlohmann::ordered_json;
using testing::PlatformSim;

// The five uploads of a cycle body, with where the platform receives them and
// where the database records them.
struct UploadKind {
  const char* name;
  const char* path;       // the endpoint on the platform
  const char* logTable;   // rows written on acceptance
  const char* markTable;  // the ERP documents marked 1 (none for stock)
  const char* markWhere;  // which rows of markTable belong to the kind
};

inline const std::vector<UploadKind>& BodyKinds() {
  static const std::vector<UploadKind> kinds = {
      {"stock", "pharmacy/pushPharmacyStock", "taveloStock", nullptr, nullptr},
      {"stock-in", "pharmacy/pushPharmacyStockin", "taveloStockIn", "t_warehouse_instore", "1=1"},
      {"stock-out", "pharmacy/pushPharmacyReturned", "taveloStockOut", "t_warehouse_outstore", "1=1"},
      {"sale return", "pharmacy/pushPharmacyOrderReturned", "taveloSaleOrderReturned", "t_retail_order",
       "status='T'"},
      {"sale", "pharmacy/pushPharmacyOrder", "taveloSaleOrder", "t_retail_order", "status='A'"},
  };
  return kinds;
}

inline const UploadKind& KindNamed(const std::string& name) {
  for (const auto& k : BodyKinds())
    if (name == k.name) return k;
  throw std::logic_error("no upload kind " + name);
}

// Forwards to a real connection; a test can act just before a statement of
// the n-th transaction runs, or just before its commit.
class InterruptibleDatabase final : public db::Database {
 public:
  explicit InterruptibleDatabase(db::Database& inner) : inner_(inner) {}

  // Called before the statement with this 1-based index inside a transaction
  // (0: before the commit) once armed; disarms itself.
  std::function<void()> onStatement;
  int statementIndex = -1;
  bool armed = false;
  // Called once right after the next commit went through.
  std::function<void()> afterCommit;

  void Open(const std::string& text) override { inner_.Open(text); }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  db::Rows Query(const std::string& sql) override { return inner_.Query(sql); }
  long long Execute(const std::string& sql) override {
    if (inner_.InTransaction()) {
      ++statementsInTransaction_;
      if (armed && statementIndex == statementsInTransaction_) Fire();
    }
    return inner_.Execute(sql);
  }
  void BeginTransaction() override {
    statementsInTransaction_ = 0;
    inner_.BeginTransaction();
  }
  void Commit() override {
    if (armed && statementIndex == 0) Fire();
    inner_.Commit();
    if (afterCommit) {
      const std::function<void()> once = std::move(afterCommit);
      afterCommit = nullptr;
      once();
    }
  }
  void Rollback() override { inner_.Rollback(); }
  bool InTransaction() const override { return inner_.InTransaction(); }

 private:
  void Fire() {
    armed = false;
    if (onStatement) onStatement();
  }
  db::Database& inner_;
  int statementsInTransaction_ = 0;
};

// An nfky database ready for pushing: prepared log store, settings, two
// allowed catalogue entries (G001, G002) and the fixture's documents.
class FaultFixture : public ::testing::Test {
 protected:
  // dsn: the data source of another server than the shared test server;
  // dbName: a database other than the test's own; charset: the database's
  // default; afterSchema: runs between the ERP's tables and its rows.
  void SetUpDatabase(const std::string& dsn = "", const std::string& dbName = "",
                     const std::string& charset = "utf8mb4", const std::function<void()>& afterSchema = nullptr) {
    erp = server.NfkyErp(dbName.empty() ? name : dbName);
    if (!dsn.empty()) erp.dbIp = dsn;
    {
      TTaveloErp admin = erp;
      admin.dbName = "";
      db::OdbcDatabase connection;
      connection.Open(OdbcConnectionString(admin));
      connection.Execute("DROP DATABASE IF EXISTS `" + erp.dbName + "`");
      connection.Execute("CREATE DATABASE `" + erp.dbName + "` CHARACTER SET " + charset);
    }
    database.Open(OdbcConnectionString(erp));
    testing::FillNfkyPushDatabase(database, erp, afterSchema);
    local = testing::NfkyLocalSettings(erp);
  }

  // A backlog: 2,500 new one-line sales LB00001.. (goods G001, allowed),
  // numbered in their order and dated a second apart; the fixture's own new
  // sale counts as uploaded.
  void AddSaleBacklog() {
    database.Execute("update t_retail_order set taveloFlag=1, taveloTime=sysdate() where id=302");
    database.Execute("insert into t_retail_order (id, billNo, createdt, status, totalamount, discountAmount, "
                     "factamount) select 1000 + seq, concat('LB', lpad(seq, 5, '0')), "
                     "timestampadd(second, seq, '2021-01-04 08:00:00'), 'A', 1.5, 0, 1.5 from seq_1_to_2500");
    database.Execute("insert into t_retail_order_detail select 1000 + seq, 1, 1, 'F', 1, 1.5, 1.5, 0, 1.5, 'B1', "
                     "NULL, NULL, 'A' from seq_1_to_2500");
  }

  // The engine over the interruptible database; every platform answer passes
  // afterPost before the engine sees it.
  void MakeEngine(const TransportOptions& options = {}) {
    const PlatformAccess real = RealPlatformAccess(options);
    PlatformAccess access = real;
    access.post = [this, real](Endpoint endpoint, const std::string& url, const std::string& body,
                               const std::string& token) {
      std::string answer = real.post(endpoint, url, body, token);
      if (afterPost) afterPost(std::string(EndpointName(endpoint)));
      return answer;
    };
    engine = std::make_unique<PushEngine>(interruptible, access);
    engine->SetLocalSettings(local);
    engine->platform().platformUrl = sim.baseUrl();
    engine->InitialLoad(true);
    ASSERT_TRUE(engine->minuteTimerEnabled()) << engine->RzFieldStatus1();
  }

  // One cycle now: the immediate upload, then one timer event.
  CycleOutcome Cycle() {
    engine->UploadNow();
    engine->minuteTimerTimer();
    return engine->lastOutcome();
  }

  // Kills the engine's session from the test's own connection.
  void KillEngineSession() {
    const std::string id = engineDatabase.Query("select connection_id()").row(0).at(0);
    database.Execute("KILL " + id);
  }

  std::string One(const std::string& sql) {
    const db::Rows rows = database.Query(sql);
    return rows.empty() ? "" : rows.row(0).at(0);
  }
  int Count(const std::string& sql) { return std::stoi(One(sql)); }

  // What the database records of one kind: documents marked 1, log rows.
  struct Recorded {
    int marked = 0;
    int logRows = 0;
    bool operator==(const Recorded&) const = default;
  };
  Recorded RecordedOf(const UploadKind& k) {
    Recorded r;
    if (k.markTable)
      r.marked = Count(std::string("select count(*) from ") + k.markTable + " where taveloFlag=1 and " + k.markWhere);
    r.logRows = Count(std::string("select count(*) from ") + k.logTable);
    return r;
  }
  // What a body of the kind holds: documents and lines (stock: elements).
  static Recorded InBody(const UploadKind& k, const ordered_json& body) {
    Recorded r;
    if (!k.markTable) {
      r.logRows = static_cast<int>(body.size());
      return r;
    }
    r.marked = static_cast<int>(body.size());
    for (const auto& order : body) r.logRows += static_cast<int>(order["items"].size());
    return r;
  }
  int CatalogueUploaded() { return Count("select count(*) from taveloMedicine where uploadFlag=1"); }

  // Bodies the platform received on a path, oldest first.
  std::vector<std::string> Bodies(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& r : sim.Requests(path)) out.push_back(r["body"].get<std::string>());
    return out;
  }
  std::vector<std::string> Paths() {
    std::vector<std::string> out;
    for (const auto& r : sim.Requests()) out.push_back(r["path"].get<std::string>());
    return out;
  }
  // tavelo-push ARGS as a child process in the test's program home against
  // the local platform (or platformUrl), standard output and error into outputFile.
  pid_t SpawnPush(const std::vector<std::string>& args, const std::string& outputFile,
                  const std::string& platformUrl = "") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("TAVELO_HOME=", 0) == 0 || entry.rfind("TAVELO_PLATFORM_URL=", 0) == 0) continue;
      env.push_back(entry);
    }
    env.push_back("TAVELO_HOME=" + home.path().string());
    env.push_back("TAVELO_PLATFORM_URL=" + (platformUrl.empty() ? sim.baseUrl() : platformUrl));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {TAVELO_PUSH_BIN};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start tavelo-push");
    return pid;
  }
  // Its exit code, or minus the signal that ended it.
  static int WaitExit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  // Today's day log of a kind ("ErrorLog_", "FailLog_", "SuccessLog_"), as UTF-8.
  static std::string DayLog(const std::string& kind) {
    return GbkToUtf8(testing::ReadBytes(LogFolder() / (kind + FormatLocalDateCompact(Now()) + ".txt")));
  }

  testing::TempHome home;
  testing::MariaDb& server = testing::MariaDb::Server();
  const std::string name = testing::DatabaseNameForTest();
  TTaveloErp erp;
  LocalSettings local;
  db::OdbcDatabase database;
  db::OdbcDatabase engineDatabase;
  InterruptibleDatabase interruptible{engineDatabase};
  PlatformSim sim;
  std::function<void(const std::string& endpoint)> afterPost;
  std::unique_ptr<PushEngine> engine;
};

}  // namespace tavelo::faults
