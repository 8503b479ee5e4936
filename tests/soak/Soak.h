// The soak's running parts: the agents, the ERP writer, the local platform
// and the server, and the fault driver that acts on them.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/OdbcDatabase.h"
#include "model/UnitTaveloType.h"
#include "soak/History.h"
#include "support/PlatformSim.h"

namespace tavelo::soak {

struct Options {
  std::string pushBin;        // tavelo-push
  std::string mariadbScript;  // tests/support/mariadb.sh
  std::string dbDir;          // the soak's own server, started by mariadb.sh
  std::string work;           // homes, logs, the platform's records
  std::uint64_t seed = 1;
  int agents = 2;
  double minutes = 3;  // of faults; then the calm period
  long cycles = 0;     // or until the agents ran this many cycle bodies (0: no limit)
  int tickMs = 100;    // the agents' minute
  int calmSeconds = 120;
  int httpTimeoutSeconds = 2;
  double faultGapSeconds = 1.5;  // mean pause between two faults
  std::vector<std::string> onlyKinds;  // --faults a,b: only these kinds
  bool checkOnly = false;              // check what an earlier run left
};

long long NowMs();

// One `tavelo-push run` in its own program home, as its own database user.
struct Agent {
  int index = 0;
  std::filesystem::path home;
  std::string dbUser;
  pid_t pid = -1;
  int starts = 0;
  bool expectExit = false;  // we signalled it
  std::vector<std::string> findings;
};

class Soak {
 public:
  explicit Soak(Options options);
  ~Soak();
  int Run();
  int CheckAgain();

  // For the faults.
  const Options& options() const { return o_; }
  std::mt19937_64& rng() { return rng_; }
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  testing::PlatformSim& sim() { return *sim_; }
  std::vector<Agent>& agents() { return agents_; }
  void Script(const nlohmann::ordered_json& script);
  // Byte offset of the platform's record of arrivals, and whether a request
  // (of path, or any when empty) arrived after it within the time.
  std::uintmax_t RecordSize() const;
  bool WaitForArrival(std::uintmax_t after, const std::string& path, int timeoutMs);
  // The agent that holds the database's push lock, or -1.
  int LockHolder();
  // Ends every database session of the agent; how many.
  int KillSessions(const Agent& agent);
  // The server: stopped (crash: SIGKILL) and started again on its port.
  void StopServer(bool crash);
  void ResumeServer();
  // Signals the agent and waits for its exit; milliseconds it took, -1 when
  // it had to be killed.
  long long SignalAgent(Agent& agent, int signal, int waitMs);
  void StartAgent(Agent& agent);
  // Agents that may be killed (the first stays up when there are several,
  // so that its memory is watched over the whole run).
  Agent& KillableAgent();
  // Sleeps while keeping house: reaps and restarts agents, samples memory.
  void Pause(int ms);
  // The writer's next sale is one the platform does not know: it is refused
  // from its first upload on.
  void RefuseNextSale() { refuseNextSales_++; }
  std::vector<std::string> RefusedCodes() const;

 private:
  void SetUpDatabase();
  void SetUpHomes();
  void Housekeeping();
  void SampleMemory();
  long CyclesRun();
  void WriterLoop(std::uint64_t seed);
  void RefuseCodes(const std::vector<std::string>& codes);
  bool Quiet();
  History Collect();
  void Report(const History& history, const Verdict& verdict, long long faultMs, long long calmMs);

  Options o_;
  std::mt19937_64 rng_;
  std::filesystem::path work_;
  std::string dbName_ = "soak";
  std::string dsn_;
  TTaveloErp erp_;
  std::unique_ptr<testing::PlatformSim> sim_;
  std::vector<Agent> agents_;
  db::OdbcDatabase control_{3};
  std::vector<FaultEvent> faults_;
  std::vector<std::string> findings_;
  std::vector<std::string> harness_;

  std::atomic<bool> writerStop_{false};
  std::atomic<int> refuseNextSales_{0};
  mutable std::mutex refusedMutex_;
  std::vector<std::string> refusedCodes_;  // documents the platform refuses by rule
  std::thread writer_;
  std::atomic<long> writerDocuments_{0};
  std::atomic<long> writerStockChanges_{0};
  std::atomic<long> writerErrors_{0};

  // Memory: (ms, agent, pid, kB).
  struct Sample {
    long long ms;
    int agent;
    pid_t pid;
    long kb;
  };
  std::vector<Sample> memory_;
  long long lastSampleMs_ = 0;
  std::vector<std::uintmax_t> logOffsets_;
  std::vector<long> logCycles_;
};

// One kind of fault: a line of the table in Faults.cpp.
struct FaultKind {
  const char* name;
  int weight;        // 0: not injected
  bool crashWindow;  // may leave an accepted request unrecorded
  void (*inject)(Soak&, FaultEvent&);
};
const std::vector<FaultKind>& FaultKinds();

}  // namespace tavelo::soak
