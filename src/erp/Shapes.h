// Statement shapes shared by the SQL Server adapters. An adapter supplies its
// tables, columns, predicates and keys; the shapes put them together, quote
// values and keys, and lay out the text. Fragments are passed exactly as the
// adapter writes them; the shapes add only what each function says.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/FilterClause.h"
#include "model/SqlText.h"

namespace tavelo::erp {

// One output column: "expr as name".
struct Column {
  std::string expr;
  std::string name;
};
std::string ColumnList(const std::vector<Column>& columns);  // joined by ", "

// Filter clauses of catalogue, stock and pharmacy queries. A field whose
// value is blank after trimming adds nothing; otherwise the fragment is
// followed by the trimmed value as a quoted literal (quotes doubled).
// Catalogue, stock and pharmacy queries:
//   "SELECT " columns CRLF, each from fragment (keyword "from" included by the
//   caller) CRLF, whereHead (with its "where") + filter clauses CRLF, then
//   groupBy (if any) CRLF and orderBy CRLF.
std::string SelectSql(const std::vector<Column>& columns, const std::vector<std::string>& from,
                      std::string_view whereHead, const FilterClause& filters, std::string_view groupBy,
                      std::string_view orderBy);

// Row limit: " top N " when topCount is above 0, nothing otherwise.
std::string RowLimit(int topCount);

// Document header queries:
//   " select " + RowLimit(topCount) + columns CRLF, " from " + from fragments
//   (joined by CRLF) CRLF, " where " + where CRLF, " " + orderBy CRLF.
// Headers that do not honour the row limit pass 0.
std::string HeaderSql(int topCount, const std::vector<Column>& columns, const std::vector<std::string>& from,
                      std::string_view where, std::string_view orderBy);

// Item queries:
//   " select " columns CRLF, " from " + from fragments (joined by CRLF) CRLF,
//   keyTest (ends in the opening quote, e.g. " where b.[acceptno] = '"),
//   the key with its quotes doubled, tail (begins "' ..."), CRLF, orderBy CRLF.
std::string ItemSql(const std::vector<Column>& columns, const std::vector<std::string>& from,
                    std::string_view keyTest, std::string_view key, std::string_view tail, std::string_view orderBy);

// Mark statement of one document:
//   " update [table] set [taveloFlag]='" uploadFlag "', [taveloTime]=getdate()
//   where isnull([taveloFlag],0)=0 " predicate (ends in the opening quote) key
//   "' " CRLF; uploadFlag and key with their quotes doubled.
std::string MarkSql(std::string_view table, std::string_view uploadFlag, std::string_view predicate,
                    std::string_view key);

// Adds taveloFlag/taveloTime to each existing table that lacks them; one
// batch, safe to run again.
std::string PrepareBlocks(const std::vector<std::string>& tables);

// Retires new documents dated before startDate: one block per table, one
// update per predicate (one update with the date condition alone when the
// table has no predicate). dateColumn may be any date expression.
struct RetireTable {
  std::string table;
  std::vector<std::string> predicates;
  std::string dateColumn;
};
std::string RetireBlocks(const std::vector<RetireTable>& tables, std::string_view startDate);

// Column expressions.
std::string DateText(std::string_view column);      // convert(varchar(19), col, 120)
std::string OptionalDate(std::string_view column);  // '' when null, else DateText
// Sex code: '' when empty, 1 male, 2 female, 3 other. male/female are SQL
// literals such as "'男'" or "'0'".
std::string SexCode(std::string_view column, std::string_view male = "'男'", std::string_view female = "'女'");
std::string AgeFrom(std::string_view birthday);  // years until today, '' when null

// The document key of a sale-flow row (alias "a.", "b." or ""): its number
// column, '-' and flow_id, or the bare flow_id when the row has no number.
// Header, lines and mark must all use this one expression, or a row without a
// number is never matched nor marked.
std::string FlowRowKey(std::string_view alias, std::string_view numberColumn);

// Standard column sets.
// Catalogue: medicineId and the allow/upload columns from the log row b.
std::vector<Column> MedicineColumns(std::string_view code, std::string_view name, std::string_view commonName,
                                    std::string_view specification, std::string_view manufacturer,
                                    std::string_view unit, std::string_view uploadNote = "b.uploadNote");
// Allow/upload filters of every catalogue query, in their fixed order,
// after the adapter's own code, name and manufacturer filters.
void AddMedicineFlagFilters(FilterClause& filters, std::string_view allowFlag, std::string_view uploadFlag,
                            std::string_view uploadBill);

// Stock: medicine columns from the log row b, constants for the rest.
std::vector<Column> StockColumns(std::string_view quantity);
// The usual stock filters on b (code, name or common name, manufacturer).
FilterClause StockFilters(std::string_view medicineCode, std::string_view medicineName,
                          std::string_view manufacturer);
inline constexpr const char* kStockGroupBy =
    "group by b.medicineCode, b.medicineName, b.medicineCommonName, b.specification, b.manufacturer, "
    "b.medicineUnit ";
inline constexpr const char* kStockOrderBy = "order by b.medicineCode ";

// Stock-in/out header columns: idName ("stockInId"/"stockOutId") = idExpr.
std::vector<Column> StockHeaderColumns(std::string_view idName, std::string_view idExpr,
                                       std::string_view sourceOrderCode, std::string_view orderTime,
                                       std::string_view orderAmount, std::string_view couponAmount,
                                       std::string_view payAmount);

// Sale and sale-return header columns.
struct SaleHeader {
  std::string idName;  // "saleOrderId" or "saleOrderReturnedId"
  std::string id = "0";
  std::string sourceOrderCode;
  std::string pharmacyCode = "''";
  std::string pharmacyName = "''";
  std::string orderTime;
  std::string orderAmount;
  std::string couponAmount;
  std::string payAmount;
  std::string patientMobile = "''";
  std::string patientName = "''";
  std::string patientSex = "''";
  std::string patientAge = "''";
};
std::vector<Column> SaleHeaderColumns(const SaleHeader& h);

// Item columns: medicine columns and unitName from the log row c.
struct ItemLine {
  std::string itemNo;
  std::string quantity;
  std::string unitPrice;
  std::string totalPrice;
  std::string batchNumber;
  std::string productionDate = "''";
  std::string expiringDate = "''";
};
std::vector<Column> ItemColumns(const ItemLine& line);

}  // namespace tavelo::erp
