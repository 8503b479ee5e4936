// tavelo-push run: the push agent without a window. The start-up sequence,
// then the timer events from a steady clock until a stop request
// (cli/StopRequest.h), which ends it between events, never inside an upload.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>

#include "cli/Commands.h"
#include "cli/EngineCommands.h"
#include "cli/StopRequest.h"
#include "db/OdbcDatabase.h"
#include "engine/AgentState.h"
#include "engine/PushEngine.h"
#include "util/Clock.h"

namespace tavelo::cli {

namespace {

// One periodic event of the engine: due a full interval after the timer was
// (re-)enabled or after its last event.
struct Ticker {
  std::chrono::steady_clock::duration interval;
  bool (PushEngine::*enabled)() const;
  void (PushEngine::*event)();
  bool wasEnabled = false;
  std::chrono::steady_clock::time_point due{};

  void Step(PushEngine& engine) {
    const auto now = std::chrono::steady_clock::now();
    const bool on = (engine.*enabled)();
    if (on && !wasEnabled) due = now + interval;
    wasEnabled = on;
    if (!on || now < due) return;
    (engine.*event)();
    wasEnabled = (engine.*enabled)();
    due = std::chrono::steady_clock::now() + interval;
  }
};

// The engine's minute: 60 s, or TAVELO_RUN_TICK_MS milliseconds so that the
// tests can run many cycles in seconds.
std::chrono::milliseconds MinuteLength() {
  if (const char* text = std::getenv("TAVELO_RUN_TICK_MS"); text && *text) {
    char* end = nullptr;
    const long long ms = std::strtoll(text, &end, 10);
    if (*end == '\0' && ms > 0) return std::chrono::milliseconds(ms);
  }
  return std::chrono::minutes(1);
}

}  // namespace

int RunServiceCommand(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::cerr << "usage: tavelo-push run\n";
    return 2;
  }
  // A second agent on the same home refuses at once: a service manager
  // sees the failure instead of two services racing.
  const HomeLock home = LockHomeFor("run");
  if (!home.held()) return kExitNotRun;
  OdbcOptions odbc;
  TransportOptions transport;
  std::unique_ptr<db::Database> database = OpenAgentDatabase(odbc, &transport);
  // A stop ends the cycle under way between uploads, and a platform exchange
  // at once, so a service stops well within its time-out.
  transport.abort = StopRequestFlag();
  PushEngine engine(*database, RealPlatformAccess(transport));
  engine.SetStopFlag(StopRequestFlag());
  engine.SetOdbcOptions(odbc);
  engine.SetStatusSink(PrintStatus(std::cout));
  // Each cycle body's outcome, as push-now reports it.
  engine.SetCycleObserver([&engine](const CycleEvent& event) {
    if (event.started) return;
    if (event.report.Delivered()) {
      std::cout << FormatLocalDateTime(Now()) << " cycle delivered" << std::endl;
      return;
    }
    std::ostringstream why;
    ReportCycle(why, engine);
    std::cout << FormatLocalDateTime(Now()) << " cycle did not deliver" << std::endl << why.str() << std::flush;
  });
  engine.LoadLocalSettings();
  // tavelo-push status reads it from another process.
  engine.SetStateFile(AgentStatePath());

  WatchStopSignals();

  try {
    engine.InitialLoad(true);
  } catch (const std::exception& e) {
    // As the desktop program: the start-up stops where it failed, the
    // watchdog (if it got that far) tries again later.
    std::cout << FormatLocalDateTime(Now()) << " start-up failed: " << e.what() << std::endl;
  }
  engine.WriteStateFile();
  if (engine.erp().ordinal == 0)
    std::cout << FormatLocalDateTime(Now()) << " no ERP kind configured; waiting (tavelo-push setup configures one)"
              << std::endl;

  const std::chrono::milliseconds minute = MinuteLength();
  const std::chrono::milliseconds pause = std::clamp(minute / 4, std::chrono::milliseconds(1),
                                                     std::chrono::milliseconds(200));
  Ticker tickers[] = {
      {minute, &PushEngine::minuteTimerEnabled, &PushEngine::minuteTimerTimer},
      {minute, &PushEngine::pfTimerEnabled, &PushEngine::pfTimerTimer},
      {minute * 10, &PushEngine::dataTimerEnabled, &PushEngine::dataTimerTimer},
  };
  while (!StopRequested()) {
    for (auto& ticker : tickers) {
      if (StopRequested()) break;
      try {
        ticker.Step(engine);
      } catch (const std::exception& e) {
        std::cout << FormatLocalDateTime(Now()) << " " << e.what() << std::endl;
      }
    }
    std::this_thread::sleep_for(pause);
  }
  std::cout << FormatLocalDateTime(Now()) << " stopped" << std::endl;
  database->Close();
  return 0;
}

}  // namespace tavelo::cli
