#include "engine/Preparation.h"

#include "model/SqlText.h"
#include "util/DayLog.h"
#include "store/Dispatch.h"
#include "store/LogStoreUpgrade.h"
#include "store/Schema.h"

namespace tavelo {

const std::vector<LogTableEntry>& LogTableList() {
  static const std::vector<LogTableEntry> list = {
      {"药房信息表", "taveloConfig", ConfigTableSql},
      {"药品目录日志表", "taveloMedicine", MedicineTableSql},
      {"药品入库日志表", "taveloStockIn", StockInTableSql},
      {"药品入库退货表", "taveloStockOut", StockOutTableSql},
      {"药品销售日志表", "taveloSaleOrder", SaleOrderTableSql},
      {"药品销售退货表", "taveloSaleOrderReturned", SaleOrderReturnedTableSql},
      {"药品库存日志表", "taveloStock", StockTableSql},
      {"商业公司药房表", "taveloPharmacy", PharmacyTableSql},
  };
  return list;
}

namespace {

void ExecuteUnlessEmpty(db::Database& database, const std::string& sql) {
  if (!sql.empty()) database.Execute(sql);
}

// The MySQL adapter works in numbered steps: for each step the check query,
// and when it finds no column the step 200 higher adds it; then the
// retiring steps. Steps the adapter does not offer are empty and skipped.
void PrepareMySqlSource(db::Database& database, TTaveloErp erp, const std::string& startDate,
                        PreparationReport& report) {
  erp.prepareStep.clear();
  try {
    for (int n = 1; n <= 8; ++n) {
      erp.prepareStep = std::to_string(n);
      const std::string check = PrepareSourceSql(erp);
      if (check.empty()) continue;
      if (!database.Query(check).empty()) continue;
      erp.prepareStep = std::to_string(200 + n);
      ExecuteUnlessEmpty(database, PrepareSourceSql(erp));
    }
  } catch (const std::exception& e) {
    report.sourceError = e.what();
  }
  erp.prepareStep.clear();
  try {
    for (int n = 1; n <= 8; ++n) {
      erp.prepareStep = std::to_string(n);
      ExecuteUnlessEmpty(database, MarkBeforeStartSourceSql(erp, startDate));
    }
  } catch (const std::exception& e) {
    if (report.sourceError.empty()) report.sourceError = e.what();
  }
}

// One step of the upgrade: runs it, and logs and reports what it raised.
template <class Step>
void UpgradeStep(UpgradeReport& report, const char* what, Step step) {
  if (report.lostConnection) return;
  try {
    step();
  } catch (const db::DbError& e) {
    report.lostConnection = e.lostConnection();
    report.errors.push_back(std::string(what) + ": " + e.what());
    WriteErrorLog(std::string("日志表升级 ") + what + ": " + e.what());
  } catch (const std::exception& e) {
    report.errors.push_back(std::string(what) + ": " + e.what());
    WriteErrorLog(std::string("日志表升级 ") + what + ": " + e.what());
  }
}

}  // namespace

UpgradeReport UpgradeLogStore(db::Database& database, TTaveloErp erp) {
  UpgradeReport report;
  erp.prepareStep.clear();
  if (DialectOf(erp.dbType) == Dialect::None) return report;

  // First the character set: converting rebuilds the table and its indexes.
  UpgradeStep(report, "taveloMedicine character set", [&] {
    const std::string query = MedicineCharsetSql(erp);
    if (query.empty()) return;
    const db::Rows rows = database.Query(query);
    const std::string goods = GoodsTableOf(erp);
    int logRow = -1, goodsRow = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::string& table = rows.Get(i, "tableName");
      if (EqualsNoCase(table, "taveloMedicine")) logRow = static_cast<int>(i);
      else if (EqualsNoCase(table, goods)) goodsRow = static_cast<int>(i);
    }
    if (logRow < 0 || goodsRow < 0) return;  // no such table (yet): nothing to compare
    const std::string& collation = rows.Get(goodsRow, "collationName");
    if (collation.empty() || EqualsNoCase(rows.Get(logRow, "collationName"), collation)) return;
    const std::string convert = MedicineConvertSql(erp, rows.Get(goodsRow, "characterSet"), collation);
    if (convert.empty()) return;
    database.Execute(convert);
    report.changes.push_back("taveloMedicine converted to " + rows.Get(goodsRow, "characterSet") + " " + collation);
  });

  const struct {
    const char* index;
    std::string (*exists)(TTaveloErp);
    std::string (*create)(TTaveloErp);
  } indexes[] = {
      {kMedicineCodeIndex, MedicineCodeIndexExistsSql, MedicineCodeIndexSql},
      {kPharmacyCodeIndex, PharmacyCodeIndexExistsSql, PharmacyCodeIndexSql},
  };
  for (const auto& index : indexes) {
    UpgradeStep(report, index.index, [&] {
      const std::string exists = index.exists(erp);
      if (exists.empty() || !database.Query(exists).empty()) return;
      database.Execute(index.create(erp));
      report.changes.push_back(std::string(index.index) + " created");
    });
  }
  // The review searches' indexes; on a store with a long history each takes
  // a while once (bench/review_bench measures it).
  for (const auto& index : ReviewLogIndexes()) {
    UpgradeStep(report, index.name, [&] {
      const std::string exists = LogIndexExistsSql(erp, index.name);
      if (exists.empty() || !database.Query(exists).empty()) return;
      database.Execute(LogIndexSql(erp, index.name));
      report.changes.push_back(std::string(index.name) + " created");
    });
  }
  return report;
}

PreparationReport PrepareLogStore(db::Database& database, TTaveloErp erp, const std::string& startDate) {
  PreparationReport report;
  erp.prepareStep.clear();
  const Dialect dialect = DialectOf(erp.dbType);
  if (dialect == Dialect::None) return report;

  for (const auto& entry : LogTableList()) {
    try {
      ExecuteUnlessEmpty(database, entry.build(erp));
    } catch (const std::exception& e) {
      WriteErrorLog(std::string(entry.label) + " " + entry.table + ": " + e.what());
      report.tableErrors.push_back(std::string(entry.table) + ": " + e.what());
    }
  }

  report.upgrade = UpgradeLogStore(database, erp);

  if (const std::string exists = ColumnWorkProcedureExistsSql(erp); !exists.empty() && database.Query(exists).empty())
    ExecuteUnlessEmpty(database, ColumnWorkProcedureSql(erp));

  if (dialect == Dialect::MsSql) {
    try {
      ExecuteUnlessEmpty(database, PrepareSourceSql(erp));
      ExecuteUnlessEmpty(database, MarkBeforeStartSourceSql(erp, startDate));
    } catch (const std::exception& e) {
      report.sourceError = e.what();
    }
  } else {
    PrepareMySqlSource(database, erp, startDate, report);
  }
  return report;
}

}  // namespace tavelo
