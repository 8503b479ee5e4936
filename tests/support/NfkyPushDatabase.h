// An nfky ERP database ready to push, as the engine, fault and desktop tests
// all start from.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "config/Settings.h"
#include "db/Database.h"
#include "engine/Preparation.h"
#include "erp/NfkyFixture.h"
#include "store/UnitTaveloPlatform.h"
#include "support/PlatformSim.h"

namespace tavelo::testing {

// Into the open, empty database of erp: the fixture's goods and documents,
// the prepared log store, the simulator's credentials in the settings table,
// G001 and G002 allowed by the user and not yet uploaded. Throws when the log
// store cannot be prepared. afterSchema, when given, runs between the
// fixture's tables and its rows.
inline void FillNfkyPushDatabase(db::Database& database, const TTaveloErp& erp,
                                 const std::function<void()>& afterSchema = nullptr) {
  RunAll(database, NfkySchema());
  if (afterSchema) afterSchema();
  RunAll(database, NfkyRows());
  const PreparationReport report = PrepareLogStore(database, erp, "2020-03-01");
  if (!report.tableErrors.empty() || !report.sourceError.empty())
    throw std::runtime_error("the log store of " + erp.dbName + " could not be prepared: " + report.sourceError);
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
}

// The local settings that point at erp's database through its data source.
inline LocalSettings NfkyLocalSettings(const TTaveloErp& erp) {
  LocalSettings local;
  local.erpTypeId = "3";
  local.dbLoginType = "1";
  local.dbIp = erp.dbIp;
  local.dbName = erp.dbName;
  return local;
}

}  // namespace tavelo::testing
