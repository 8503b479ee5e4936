// Shared set-up of the engine tests: a fresh home, the fakes, an engine on
// them, and readers for the day logs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/EngineFakes.h"
#include "model/SqlText.h"
#include "support/TempHome.h"
#include "util/Clock.h"
#include "util/Paths.h"
#include "util/TextCodec.h"

namespace tavelo::testing {

inline std::string DayLog(const std::string& prefix) {
  return GbkToUtf8(ReadBytes(LogFolder() / (prefix + FormatLocalDateCompact(Now()) + ".txt")));
}

// Statements of a queue as one SQL Server batch.
inline std::string Batch(const std::vector<std::string>& statements) {
  std::string out;
  for (const auto& s : statements) out += s + kCrLf;
  return out;
}

inline const std::vector<std::string> kItemColumns = {
    "itemNo", "medicineCode", "medicineName", "medicineCommonName", "specification", "manufacturer", "medicineUnit",
    "quantity", "unitName", "unitPrice", "totalPrice", "batchNumber", "productionDate", "expiringDate"};

// One item row: code, quantity, unit price and total; the rest derived.
inline std::vector<std::string> ItemRow(const std::string& itemNo, const std::string& code, const std::string& qty,
                                        const std::string& price, const std::string& total) {
  return {itemNo, code, "Name " + code, "Common " + code, "10mg", "Maker", "box", qty, "box", price, total,
          "B" + itemNo, "2020-01-01 00:00:00", ""};
}

class EngineTest : public ::testing::Test {
 protected:
  void UseKind(int ordinal, const std::string& connection = "DSN=erp") {
    erp = GetErpKind(ordinal);
    erp.dbName = "erpdb";
    engine->Configure(erp, connection);
  }
  // A fresh engine on the same fakes, for the given ERP kind.
  void NewEngine(int ordinal = 4) {
    engine = std::make_unique<PushEngine>(db, platform.Access());
    engine->platform().pharmacyId = "P-1";
    engine->platform().businessId = "B-9";
    engine->platform().platformUrl = "http://platform.invalid/";
    UseKind(ordinal);
  }
  void SetUp() override { NewEngine(4); }  // hydee, SQL Server

  TempHome home;
  RecordingDatabase db;
  ScriptedPlatform platform;
  std::unique_ptr<PushEngine> engine;
  TTaveloErp erp;
};

}  // namespace tavelo::testing
