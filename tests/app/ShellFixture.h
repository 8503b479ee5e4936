// Common ground of the window shell's tests: an nfky ERP database ready for
// pushing on the private MariaDB server, and waiting on the Qt event loop.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <string>

#include "config/Settings.h"
#include "db/OdbcDatabase.h"
#include "engine/Preparation.h"
#include "erp/NfkyFixture.h"
#include "store/UnitTaveloPlatform.h"
#include "support/MariaDb.h"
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
  RunAll(database, NfkySchema());
  RunAll(database, NfkyRows());
  const PreparationReport report = PrepareLogStore(database, erp, "2020-03-01");
  if (!report.tableErrors.empty() || !report.sourceError.empty())
    throw std::runtime_error("the log store of " + name + " could not be prepared");
  SaveConfigValue(database, erp, "clientId", PlatformSim::kClientId);
  SaveConfigValue(database, erp, "clientSecret", PlatformSim::kClientSecret);
  SaveConfigValue(database, erp, "pharmacyId", PlatformSim::kUserId);
  SaveConfigValue(database, erp, "pharmacyName", "演示大药房");
  SaveConfigValue(database, erp, "minuteCount", "30");
  for (const char* code : {"G001", "G002"}) {
    TTaveloMedicine m;
    m.medicineCode = code;
    m.allowFlag = "1";
    m.medicineName = std::string("名") + code;
    TTaveloErp e = erp;
    e.prepareStep = "201";
    database.Execute(MedicineAllowSql(e, m));
  }
  LocalSettings local;
  local.erpTypeId = "3";
  local.dbLoginType = "1";
  local.dbIp = server.dsn();
  local.dbName = name;
  return local;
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
