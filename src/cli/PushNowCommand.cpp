// tavelo-push push-now: what the desktop program does when F2 is pressed
// right after it started: the start-up sequence (which asks nothing of the
// platform), the immediate upload, then one timer event of the configured
// mode, so one full cycle runs at once with its own token renewal.
// Exit status: 0 delivered, 1 the cycle did not run, 3 an upload did not deliver.
#include <iostream>

#include "cli/Commands.h"
#include "cli/EngineCommands.h"
#include "engine/PushEngine.h"

namespace tavelo::cli {

namespace {

void PrintUpload(std::ostream& out, const UploadReport& r) {
  out << r.operation << ": ";
  if (!r.posted) {
    out << (r.result == 1 ? "nothing to send" : "nothing sent") << ", result " << r.result << "\n";
    return;
  }
  out << r.documents << (r.documents == 1 ? " element" : " elements");
  if (r.lines != r.documents) out << ", " << r.lines << " lines";
  out << " sent; platform answered " << r.answer << "; result " << r.result << "\n";
}

}  // namespace

int RunPushNowCommand(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::cerr << "usage: tavelo-push push-now\n";
    return 2;
  }
  OdbcOptions odbc;
  TransportOptions transport;
  std::unique_ptr<db::Database> database = OpenAgentDatabase(odbc, &transport);
  PushEngine engine(*database, RealPlatformAccess(transport));
  engine.SetOdbcOptions(odbc);
  engine.SetStatusSink(PrintStatus(std::cout));
  engine.SetUploadObserver([](const UploadReport& r) { PrintUpload(std::cout, r); });
  engine.LoadLocalSettings();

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

  engine.UploadNow();
  if (engine.pfTimerEnabled())
    engine.pfTimerTimer();
  else
    engine.minuteTimerTimer();

  return ReportCycle(std::cerr, engine);
}

}  // namespace tavelo::cli
