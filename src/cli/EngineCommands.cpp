/*
 * Holds the pieces shared by commands that reach the ERP database and the platform. A status sink
 * writes each status text as a time-stamped, labelled line. After a push cycle, the cycle is
 * turned into the push-now exit status. The ODBC database is built from freshly read agent
 * options, and the program-home lock is taken, optionally waiting, with the reason reported when
 * it is not held.
 */
#include "cli/EngineCommands.h"

#include <iostream>

#include "config/Settings.h"
#include "db/OdbcDatabase.h"
#include "util/Clock.h"

namespace tavelo::cli {

namespace {

// Chinese label put before each status text; a value outside the switch gets no label.
const char* FieldLabel(StatusField field) {
  switch (field) {
    case StatusField::RzFieldStatusMsg:
      return "注意: ";
    case StatusField::RzFieldStatusTime:
      return "上次时间 ";
    case StatusField::RzFieldStatus1:
      return "连接数据 ";
  }
  return "";
}

}  // namespace

EngineStatusSink PrintStatus(std::ostream& out) {
  // The sink captures out by reference, so the stream must outlive every use of the returned
  // function.
  return [&out](StatusField field, const std::string& text) {
    if (field == StatusField::RzFieldStatusTime) return;  // the stamp of every line says it
    out << FormatLocalDateTime(Now()) << " " << FieldLabel(field) << text << std::endl;
  };
}

// The checks go in order: a cycle whose body did not run gives 1 with its outcome text, a
// delivered one gives 0, and only otherwise are the failed uploads and an early stop listed,
// giving 3.
int ReportCycle(std::ostream& out, const PushEngine& engine) {
  const CycleReport& cycle = engine.lastCycle();
  if (cycle.outcome != CycleOutcome::BodyRan) {
    out << "tavelo-push: the cycle did not run: " << CycleOutcomeText(cycle.outcome);
    if (!engine.RzFieldStatusMsg().empty()) out << " (" << engine.RzFieldStatusMsg() << ")";
    out << std::endl;
    return kExitNotRun;
  }
  if (cycle.Delivered()) return kExitDelivered;
  for (const UploadFailure& failure : cycle.failures)
    out << "tavelo-push: " << failure.operation << " did not deliver: " << failure.reason << std::endl;
  if (cycle.stopped) out << "tavelo-push: stopped before the last upload" << std::endl;
  return kExitUploadFailed;
}

// odbc and transport are filled in as outputs; the database is only built with its connect
// time-out, and callers open it themselves.
std::unique_ptr<db::Database> OpenAgentDatabase(OdbcOptions& odbc, TransportOptions* transport) {
  const AgentOptions options = ReadAgentOptions();
  odbc.sqlServerDriver = options.odbcDriver;
  if (transport) {
    transport->connectTimeoutSeconds = options.httpConnectTimeoutSeconds;
    transport->transferTimeoutSeconds = options.httpTimeoutSeconds;
  }
  return std::make_unique<db::OdbcDatabase>(options.dbConnectTimeoutSeconds);
}

HomeLock LockHomeFor(const std::string& command, std::chrono::milliseconds wait) {
  const std::string holder = "tavelo-push " + command;
  HomeLock lock = LockProgramHome(holder);
  // The first attempt does not wait; only when it finds the home busy and wait is positive does it
  // print a notice and try again with the wait. Any other state that is not held is not retried.
  if (lock.state() == HomeLock::State::Busy && wait.count() > 0) {
    std::cerr << holder << ": " << lock.Message() << "; waiting up to "
              << std::chrono::duration_cast<std::chrono::seconds>(wait).count() << " s" << std::endl;
    lock = LockProgramHome(holder, wait);
  }
  if (!lock.held()) std::cerr << holder << ": " << lock.Message() << "\n";
  return lock;
}

}  // namespace tavelo::cli
