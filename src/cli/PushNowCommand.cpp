// tavelo-push push-now: what the desktop program does when F2 is pressed
// right after it started: the start-up sequence (which asks nothing of the
// platform), the immediate upload, then one timer event of the configured
// mode, so one full cycle runs at once with its own token renewal.
// --wait SECONDS: how long to wait for another agent (the program home's
// lock, then the database's push lock); 0 by default.
// Exit status: 0 delivered, 1 the cycle did not run (another agent held a
// lock for the whole wait, or a gate held it back), 2 usage, 3 an upload did
// not deliver.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

#include "cli/Commands.h"
#include "cli/EngineCommands.h"
#include "engine/AgentState.h"
#include "engine/PushEngine.h"
#include "util/Numbers.h"

namespace tavelo::cli {

namespace {

// Longest --wait: a day.
constexpr long long kLongestWaitSeconds = 86400;
// How often a waiting push-now asks for the database's push lock again.
constexpr std::chrono::seconds kLockRetry{1};

void PrintUpload(std::ostream& out, const UploadReport& r) {
  out << r.operation << ": ";
  if (!r.posted) {
    out << (r.result == 1 ? "nothing to send" : "nothing sent") << ", result " << r.result << "\n";
    return;
  }
  out << r.documents << (r.documents == 1 ? " element" : " elements");
  if (r.lines != r.documents) out << ", " << r.lines << " lines";
  out << " sent";
  if (r.requests > 1) out << " in " << r.requests << " requests";
  out << "; platform answered " << (r.requests > 1 ? "last " : "") << r.answer << "; result " << r.result;
  if (r.held > 0) out << "; " << r.held << (r.held == 1 ? " document held" : " documents held");
  out << "\n";
}

}  // namespace

int RunPushNowCommand(const std::vector<std::string>& args) {
  long long waitSeconds = 0;
  if (!args.empty() &&
      !(args.size() == 2 && args[0] == "--wait" && ParseWholeNumber(args[1], waitSeconds) && waitSeconds >= 0 &&
        waitSeconds <= kLongestWaitSeconds)) {
    std::cerr << "usage: tavelo-push push-now [--wait SECONDS]\n";
    return 2;
  }
  // The wait covers both locks: the program home first, then the database's
  // push lock of another agent that is uploading.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
  const HomeLock home = LockHomeFor("push-now", std::chrono::seconds(waitSeconds));
  if (!home.held()) return kExitNotRun;
  OdbcOptions odbc;
  TransportOptions transport;
  std::unique_ptr<db::Database> database = OpenAgentDatabase(odbc, &transport);
  PushEngine engine(*database, RealPlatformAccess(transport));
  engine.SetOdbcOptions(odbc);
  engine.SetStatusSink(PrintStatus(std::cout));
  engine.SetUploadObserver([](const UploadReport& r) { PrintUpload(std::cout, r); });
  engine.LoadLocalSettings();
  engine.SetStateFile(AgentStatePath());

  try {
    engine.InitialLoad(true);
  } catch (const std::exception& e) {
    std::cerr << "tavelo-push: start-up failed: " << e.what() << "\n";
    return 1;
  }
  if (engine.erp().ordinal == 0) {
    std::cerr << "tavelo-push: no ERP kind configured (bin/FormLayout.ini)\n";
    return 1;
  }
  if (!engine.minuteTimerEnabled() && !engine.pfTimerEnabled()) {
    std::cerr << "tavelo-push: cannot start: " << engine.RzFieldStatus1() << "\n";
    return 1;
  }

  for (;;) {
    engine.UploadNow();
    if (engine.pfTimerEnabled())
      engine.pfTimerTimer();
    else
      engine.minuteTimerTimer();
    if (engine.lastOutcome() != CycleOutcome::LockBusy || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(kLockRetry, deadline - std::chrono::steady_clock::now()));
  }

  return ReportCycle(std::cerr, engine);
}

}  // namespace tavelo::cli
