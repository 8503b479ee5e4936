#include "engine/Preparation.h"

#include "model/SqlText.h"
#include "util/DayLog.h"
#include "store/Dispatch.h"
#include "store/LogStoreHeld.h"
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
      {"上传暂缓单据表", "taveloHeld", HeldTableSql},
  };
  return list;
}

std::vector<std::string> LogTableNames() {
  std::vector<std::string> names;
  for (const auto& entry : LogTableList()) names.push_back(entry.table);
  return names;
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

// MySQL: texts in utf8mb4, so that the store holds every character the ERP
// holds, on any database default; the code the ERP's goods are joined on in
// the goods code's own character set and collation when that holds Chinese.
void UpgradeCharsets(db::Database& database, const TTaveloErp& erp, UpgradeReport& report) {
  const std::string query = LogCharsetSql(erp, LogTableNames());
  if (query.empty()) return;
  const db::Rows rows = database.Query(query);
  const std::string goods = GoodsTableOf(erp);
  std::string codeCharset, codeCollation;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!goods.empty() && EqualsNoCase(rows.Get(i, "tableName"), goods) &&
        HoldsChinese(rows.Get(i, "characterSet"))) {
      codeCharset = rows.Get(i, "characterSet");
      codeCollation = rows.Get(i, "collationName");
    }
  const auto isCode = [](const std::string& column) { return EqualsNoCase(column, kCodeColumn); };
  for (const std::string& table : LogTableNames()) {
    bool convert = false, hasCode = false;
    std::string collationOfCode;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!EqualsNoCase(rows.Get(i, "tableName"), table)) continue;
      const std::string& column = rows.Get(i, "columnName");
      if (isCode(column)) {
        hasCode = true;
        collationOfCode = rows.Get(i, "collationName");
      }
      // The code column is judged apart when it has a character set to follow.
      if (isCode(column) && !codeCharset.empty()) continue;
      if (!EqualsNoCase(rows.Get(i, "characterSet"), kLogCharset)) convert = true;
    }
    if (convert) {
      database.Execute(LogTableConvertSql(erp, table));
      report.changes.push_back(table + " converted to " + kLogCharset);
      if (hasCode) collationOfCode.clear();  // converted with the rest
    }
    if (hasCode && !codeCharset.empty() && !EqualsNoCase(collationOfCode, codeCollation)) {
      const std::string modify = CodeColumnCharsetSql(erp, table, codeCharset, codeCollation);
      if (modify.empty()) continue;
      database.Execute(modify);
      report.changes.push_back(table + "." + kCodeColumn + " in " + codeCharset + " " + codeCollation);
    }
  }
}

}  // namespace

UpgradeReport UpgradeLogStore(db::Database& database, TTaveloErp erp) {
  UpgradeReport report;
  erp.prepareStep.clear();
  if (DialectOf(erp.dbType) == Dialect::None) return report;

  // First the character sets: converting rebuilds a table and its indexes.
  UpgradeStep(report, "log table character sets", [&] { UpgradeCharsets(database, erp, report); });

  const struct {
    const char* index;
    std::string (*exists)(TTaveloErp);
    std::string (*create)(TTaveloErp);
  } indexes[] = {
      {kMedicineCodeIndex, MedicineCodeIndexExistsSql, MedicineCodeIndexSql},
      {kPharmacyCodeIndex, PharmacyCodeIndexExistsSql, PharmacyCodeIndexSql},
  };
  // A log store of an earlier version has no table of held documents yet.
  UpgradeStep(report, "taveloHeld", [&] {
    const std::string exists = HeldTableExistsSql(erp);
    if (exists.empty() || !database.Query(exists).empty()) return;
    database.Execute(HeldTableSql(erp));
    report.changes.push_back("taveloHeld created");
  });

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
