// Log-store statements and the dispatchers to the ERP adapters for
// `tavelo-push sql`. The database kind comes from --erp (or --set dbType=...).
#include <cstdlib>

#include "cli/SqlCommand.h"
#include "engine/Preparation.h"
#include "store/LogStoreHeld.h"
#include "store/LogStorePages.h"
#include "store/LogStoreRetention.h"
#include "store/LogStoreUpgrade.h"
#include "store/UnitTaveloPlatform.h"

namespace tavelo::cli {

namespace {

// Fills only the three held fields the context supplies. The held builders list heldKind and
// heldCode, and also platformMsg for insert and refused, and any other field of TTaveloHeld keeps
// the value it was constructed with.
TTaveloHeld HeldRow(const SqlContext& c) {
  TTaveloHeld held;
  held.heldKind = c.heldKind;
  held.heldCode = c.heldCode;
  held.platformMsg = c.platformMsg;
  return held;
}

// One page of a review query, after the row the context names.
std::string Page(const SqlContext& c, const std::string& reviewSql, const char* id) {
  LogPageKey key;
  // The key counts as given when either afterTime or afterId is set, so leaving both empty asks
  // for the first page.
  key.given = !c.afterTime.empty() || !c.afterId.empty();
  key.uploadTime = c.afterTime;
  key.id = c.afterId;
  // rows arrives as text and goes through atoi, so empty or non-numeric text gives a page size of
  // 0.
  return LogPageSql(c.erp, reviewSql, id, key, static_cast<std::size_t>(std::atoi(c.rows.c_str())));
}

// A page of a review query ordered by one of its columns.
std::string SortedPage(const SqlContext& c, const std::string& reviewSql, const char* id) {
  // LogSortColumn finds the column from the review query's text and sortField. The order is
  // descending only when the text is exactly "1", so "true" sorts ascending. offset and rows are
  // parsed with atoll and atoi, and empty text gives 0.
  return LogSortedPageSql(c.erp, reviewSql, id, LogSortColumn(reviewSql, c.sortField), c.descending == "1",
                          static_cast<std::size_t>(std::atoll(c.offset.c_str())),
                          static_cast<std::size_t>(std::atoi(c.rows.c_str())));
}

}  // namespace

// Same shape as the other builder tables: a name, the RecordKind whose record the builder reads,
// the builder, and the context values it reads beyond that record. Schema, upgrade, held and
// preparation statements use K::None and read only c.erp and the listed strings. Numeric strings
// go through atoi inside the lambda, so keepDays "30" and rows "500" reach StockHistoryDeleteSql
// as 30 and 500, while empty text gives 0. LogCharsetSql is built over every name that
// LogTableNames() returns.
std::vector<SqlBuilderEntry> StoreBuilders() {
  using K = RecordKind;
  using C = const SqlContext&;
  // Each of the five document and stock kinds gets three statements derived from its review query:
  // a page after a given row (Page), a count (LogCountSql) and a page by offset in a column's
  // order (SortedPage). Each passes the id column of its kind, e.g. "saleOrderId" for SaleOrder
  // and "saleOrderReturnedId" for SaleOrderReturned. The review query is rebuilt from the context
  // record on every call, with the same text as the matching LogQuerySql entry. Catalogue and
  // pharmacy logs have no paged or count entries.
  return {
      // Schema.
      {"ConfigTableSql", K::None, [](C c) { return ConfigTableSql(c.erp); }, {}},
      {"MedicineTableSql", K::None, [](C c) { return MedicineTableSql(c.erp); }, {}},
      {"StockTableSql", K::None, [](C c) { return StockTableSql(c.erp); }, {}},
      {"StockInTableSql", K::None, [](C c) { return StockInTableSql(c.erp); }, {}},
      {"StockOutTableSql", K::None, [](C c) { return StockOutTableSql(c.erp); }, {}},
      {"SaleOrderTableSql", K::None, [](C c) { return SaleOrderTableSql(c.erp); }, {}},
      {"SaleOrderReturnedTableSql", K::None, [](C c) { return SaleOrderReturnedTableSql(c.erp); }, {}},
      {"PharmacyTableSql", K::None, [](C c) { return PharmacyTableSql(c.erp); }, {}},
      {"ColumnWorkProcedureSql", K::None, [](C c) { return ColumnWorkProcedureSql(c.erp); }, {}},
      {"ColumnWorkProcedureExistsSql", K::None, [](C c) { return ColumnWorkProcedureExistsSql(c.erp); }, {}},
      // Upgrade of a log store made by an earlier version.
      {"MedicineCodeIndexSql", K::None, [](C c) { return MedicineCodeIndexSql(c.erp); }, {}},
      {"MedicineCodeIndexExistsSql", K::None, [](C c) { return MedicineCodeIndexExistsSql(c.erp); }, {}},
      {"PharmacyCodeIndexSql", K::None, [](C c) { return PharmacyCodeIndexSql(c.erp); }, {}},
      {"PharmacyCodeIndexExistsSql", K::None, [](C c) { return PharmacyCodeIndexExistsSql(c.erp); }, {}},
      {"LogCharsetSql", K::None, [](C c) { return LogCharsetSql(c.erp, LogTableNames()); }, {}},
      {"LogTableConvertSql", K::None, [](C c) { return LogTableConvertSql(c.erp, c.table); }, {"table"}},
      {"CodeColumnCharsetSql", K::None,
       [](C c) { return CodeColumnCharsetSql(c.erp, c.table, c.characterSet, c.collation); },
       {"table", "characterSet", "collation"}},
      // Held documents.
      {"HeldTableSql", K::None, [](C c) { return HeldTableSql(c.erp); }, {}},
      {"HeldTableExistsSql", K::None, [](C c) { return HeldTableExistsSql(c.erp); }, {}},
      {"HeldQuerySql", K::None, [](C c) { return HeldQuerySql(c.erp, HeldRow(c)); }, {"heldKind", "heldCode"}},
      {"HeldInsertSql", K::None, [](C c) { return HeldInsertSql(c.erp, HeldRow(c)); },
       {"heldKind", "heldCode", "platformMsg"}},
      {"HeldRefusedSql", K::None, [](C c) { return HeldRefusedSql(c.erp, HeldRow(c)); },
       {"heldKind", "heldCode", "platformMsg"}},
      {"HeldDeleteSql", K::None, [](C c) { return HeldDeleteSql(c.erp, HeldRow(c)); }, {"heldKind", "heldCode"}},
      {"HeldReleaseSql", K::None, [](C c) { return HeldReleaseSql(c.erp, HeldRow(c)); }, {"heldKind", "heldCode"}},
      {"HeldReleaseAllSql", K::None, [](C c) { return HeldReleaseAllSql(c.erp); }, {}},
      {"LogIndexSql", K::None, [](C c) { return LogIndexSql(c.erp, c.index); }, {"index"}},
      {"LogIndexExistsSql", K::None, [](C c) { return LogIndexExistsSql(c.erp, c.index); }, {"index"}},
      {"StockHistoryDeleteSql", K::None,
       [](C c) { return StockHistoryDeleteSql(c.erp, std::atoi(c.keepDays.c_str()), std::atoi(c.rows.c_str())); },
       {"keepDays", "rows"}},
      {"PrepareSourceSql", K::None, [](C c) { return PrepareSourceSql(c.erp); }, {}},
      {"MarkBeforeStartSourceSql", K::None, [](C c) { return MarkBeforeStartSourceSql(c.erp, c.startDate); },
       {"startDate"}},
      // Catalogue, stock, pharmacies.
      {"MedicineAllowSql", K::Medicine, [](C c) { return MedicineAllowSql(c.erp, c.medicine); }, {}},
      {"MedicineUploadedSql", K::Medicine, [](C c) { return MedicineUploadedSql(c.erp, c.medicine); }, {}},
      {"MedicineLogQuerySql", K::Medicine, [](C c) { return MedicineLogQuerySql(c.erp, c.medicine); }, {}},
      {"MedicineSourceSql", K::Medicine, [](C c) { return MedicineSourceSql(c.erp, c.medicine); }, {}},
      {"StockLogInsertSql", K::Stock, [](C c) { return StockLogInsertSql(c.erp, c.stock); }, {}},
      {"StockLogQuerySql", K::Stock, [](C c) { return StockLogQuerySql(c.erp, c.stock); }, {}},
      {"StockSourceSql", K::Stock, [](C c) { return StockSourceSql(c.erp, c.stock); }, {}},
      {"PharmacyAllowSql", K::Pharmacy, [](C c) { return PharmacyAllowSql(c.erp, c.pharmacy); }, {}},
      {"PharmacyUploadedSql", K::Pharmacy, [](C c) { return PharmacyUploadedSql(c.erp, c.pharmacy); }, {}},
      {"PharmacyLogQuerySql", K::Pharmacy, [](C c) { return PharmacyLogQuerySql(c.erp, c.pharmacy); }, {}},
      {"PharmacyMarkSourceSql", K::Pharmacy, [](C c) { return PharmacyMarkSourceSql(c.erp, c.pharmacy); }, {}},
      {"PharmacySourceSql", K::Pharmacy, [](C c) { return PharmacySourceSql(c.erp, c.pharmacy); }, {}},
      // Documents.
      {"StockInHeaderSourceSql", K::StockIn, [](C c) { return StockInHeaderSourceSql(c.erp, c.stockIn); }, {}},
      {"StockInItemSourceSql", K::StockIn, [](C c) { return StockInItemSourceSql(c.erp, c.stockIn); }, {}},
      {"StockInMarkSourceSql", K::StockIn, [](C c) { return StockInMarkSourceSql(c.erp, c.stockIn); }, {}},
      {"StockInLogInsertSql", K::StockIn, [](C c) { return StockInLogInsertSql(c.erp, c.stockIn); }, {}},
      {"StockInLogQuerySql", K::StockIn, [](C c) { return StockInLogQuerySql(c.erp, c.stockIn); }, {}},
      {"StockOutHeaderSourceSql", K::StockOut, [](C c) { return StockOutHeaderSourceSql(c.erp, c.stockOut); }, {}},
      {"StockOutItemSourceSql", K::StockOut, [](C c) { return StockOutItemSourceSql(c.erp, c.stockOut); }, {}},
      {"StockOutMarkSourceSql", K::StockOut, [](C c) { return StockOutMarkSourceSql(c.erp, c.stockOut); }, {}},
      {"StockOutLogInsertSql", K::StockOut, [](C c) { return StockOutLogInsertSql(c.erp, c.stockOut); }, {}},
      {"StockOutLogQuerySql", K::StockOut, [](C c) { return StockOutLogQuerySql(c.erp, c.stockOut); }, {}},
      {"SaleOrderHeaderSourceSql", K::SaleOrder, [](C c) { return SaleOrderHeaderSourceSql(c.erp, c.saleOrder); },
       {}},
      {"SaleOrderItemSourceSql", K::SaleOrder, [](C c) { return SaleOrderItemSourceSql(c.erp, c.saleOrder); }, {}},
      {"SaleOrderMarkSourceSql", K::SaleOrder, [](C c) { return SaleOrderMarkSourceSql(c.erp, c.saleOrder); }, {}},
      {"SaleOrderLogInsertSql", K::SaleOrder, [](C c) { return SaleOrderLogInsertSql(c.erp, c.saleOrder); }, {}},
      {"SaleOrderLogQuerySql", K::SaleOrder, [](C c) { return SaleOrderLogQuerySql(c.erp, c.saleOrder); }, {}},
      {"SaleOrderReturnedHeaderSourceSql", K::SaleOrderReturned,
       [](C c) { return SaleOrderReturnedHeaderSourceSql(c.erp, c.saleOrderReturned); }, {}},
      {"SaleOrderReturnedItemSourceSql", K::SaleOrderReturned,
       [](C c) { return SaleOrderReturnedItemSourceSql(c.erp, c.saleOrderReturned); }, {}},
      {"SaleOrderReturnedMarkSourceSql", K::SaleOrderReturned,
       [](C c) { return SaleOrderReturnedMarkSourceSql(c.erp, c.saleOrderReturned); }, {}},
      {"SaleOrderReturnedLogInsertSql", K::SaleOrderReturned,
       [](C c) { return SaleOrderReturnedLogInsertSql(c.erp, c.saleOrderReturned); }, {}},
      {"SaleOrderReturnedLogQuerySql", K::SaleOrderReturned,
       [](C c) { return SaleOrderReturnedLogQuerySql(c.erp, c.saleOrderReturned); }, {}},
      // The review queries read in pages (list, the grids).
      {"StockLogPageSql", K::Stock, [](C c) { return Page(c, StockLogQuerySql(c.erp, c.stock), "stockId"); },
       {"afterTime", "afterId", "rows"}},
      {"StockInLogPageSql", K::StockIn,
       [](C c) { return Page(c, StockInLogQuerySql(c.erp, c.stockIn), "stockInId"); }, {"afterTime", "afterId", "rows"}},
      {"StockOutLogPageSql", K::StockOut,
       [](C c) { return Page(c, StockOutLogQuerySql(c.erp, c.stockOut), "stockOutId"); },
       {"afterTime", "afterId", "rows"}},
      {"SaleOrderLogPageSql", K::SaleOrder,
       [](C c) { return Page(c, SaleOrderLogQuerySql(c.erp, c.saleOrder), "saleOrderId"); },
       {"afterTime", "afterId", "rows"}},
      {"SaleOrderReturnedLogPageSql", K::SaleOrderReturned,
       [](C c) { return Page(c, SaleOrderReturnedLogQuerySql(c.erp, c.saleOrderReturned), "saleOrderReturnedId"); },
       {"afterTime", "afterId", "rows"}},
      // The grids' count of a review query, and its pages in a column's order.
      {"StockLogCountSql", K::Stock, [](C c) { return LogCountSql(c.erp, StockLogQuerySql(c.erp, c.stock)); }, {}},
      {"StockInLogCountSql", K::StockIn,
       [](C c) { return LogCountSql(c.erp, StockInLogQuerySql(c.erp, c.stockIn)); }, {}},
      {"StockOutLogCountSql", K::StockOut,
       [](C c) { return LogCountSql(c.erp, StockOutLogQuerySql(c.erp, c.stockOut)); }, {}},
      {"SaleOrderLogCountSql", K::SaleOrder,
       [](C c) { return LogCountSql(c.erp, SaleOrderLogQuerySql(c.erp, c.saleOrder)); }, {}},
      {"SaleOrderReturnedLogCountSql", K::SaleOrderReturned,
       [](C c) { return LogCountSql(c.erp, SaleOrderReturnedLogQuerySql(c.erp, c.saleOrderReturned)); }, {}},
      {"StockLogSortedPageSql", K::Stock,
       [](C c) { return SortedPage(c, StockLogQuerySql(c.erp, c.stock), "stockId"); },
       {"sortField", "descending", "offset", "rows"}},
      {"StockInLogSortedPageSql", K::StockIn,
       [](C c) { return SortedPage(c, StockInLogQuerySql(c.erp, c.stockIn), "stockInId"); },
       {"sortField", "descending", "offset", "rows"}},
      {"StockOutLogSortedPageSql", K::StockOut,
       [](C c) { return SortedPage(c, StockOutLogQuerySql(c.erp, c.stockOut), "stockOutId"); },
       {"sortField", "descending", "offset", "rows"}},
      {"SaleOrderLogSortedPageSql", K::SaleOrder,
       [](C c) { return SortedPage(c, SaleOrderLogQuerySql(c.erp, c.saleOrder), "saleOrderId"); },
       {"sortField", "descending", "offset", "rows"}},
      {"SaleOrderReturnedLogSortedPageSql", K::SaleOrderReturned,
       [](C c) { return SortedPage(c, SaleOrderReturnedLogQuerySql(c.erp, c.saleOrderReturned), "saleOrderReturnedId"); },
       {"sortField", "descending", "offset", "rows"}},
  };
}

}  // namespace tavelo::cli
