// Common ground of the window shell's tests: an nfky ERP database ready for
// pushing on the private MariaDB server, and waiting on the Qt event loop.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <string>

#include "config/Settings.h"
#include "db/OdbcDatabase.h"
#include "support/MariaDb.h"
#include "support/NfkyPushDatabase.h"
#include "support/PlatformSim.h"

namespace tavelo::testing {

// A fresh nfky database `name`: the fixture's goods and documents, the
// prepared log store, the simulator's credentials in the settings table,
// G001 and G002 allowed. Returns the local settings that point at it.
inline LocalSettings NfkyPushDatabase(const std::string& name) {
  MariaDb& server = MariaDb::Server();
  server.FreshDatabase(name);
  const TTaveloErp erp = server.NfkyErp(name);
  db::OdbcDatabase database;
  database.Open(server.ConnectionText(name));
  FillNfkyPushDatabase(database, erp);
  return NfkyLocalSettings(erp);
}

// One value of the database `name`.
inline std::string QueryOne(const std::string& name, const std::string& sql) {
  db::OdbcDatabase database;
  database.Open(MariaDb::Server().ConnectionText(name));
  const db::Rows rows = database.Query(sql);
  return rows.empty() ? "" : rows.row(0).at(0);
}

// Runs the event loop until ready() holds or the time is up.
template <class F>
bool WaitFor(F ready, int limitMs = 20000) {
  QDeadlineTimer deadline(limitMs);
  while (!ready()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qSleep(5);
  }
  return true;
}

}  // namespace tavelo::testing
