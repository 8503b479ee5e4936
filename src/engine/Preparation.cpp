#include "engine/Preparation.h"

#include "model/SqlText.h"
#include "util/DayLog.h"
#include "store/Dispatch.h"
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

}  // namespace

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
