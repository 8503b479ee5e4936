/*
 * Builds the insert and review statements of the four document logs: stock in, stock out, sale
 * orders and returned sale orders. An insert is the head from InsertHead, the literals from Values
 * and the fixed tail from InsertTail. The Field list must therefore match the column lines in
 * count and order: document fields first, then the fourteen line fields of AddLineFields. All
 * review queries go through LogQuery, which puts a head column list from StockHead or SaleHead
 * before the shared line columns.
 */
#include "store/LogStoreDocuments.h"

#include <vector>

#include "model/SqlText.h"
#include "store/LogStoreFilter.h"
#include "store/LogStoreValues.h"

namespace tavelo {


namespace {

const std::string nl = kCrLf;

// Column lines of the inserts, in the bracketed SQL Server form; MySQL names
// the same columns without brackets.
const char* const kStockInsertLines[] = {
    "[sourceOrderCode], [orderTime], [orderAmount], [couponAmount], [payAmount], ",
    "    [itemNo], [medicineCode], [medicineName], [medicineCommonName], [specification], [manufacturer], "
    "[medicineUnit], ",
    "    [quantity], [unitName], [unitPrice], [totalPrice], [batchNumber], [productionDate], [expiringDate], ",
    "    [uploadFlag], [uploadTime], [uploadNote]) ",
};
const char* const kSaleInsertLines[] = {
    "[SaleOrderFlag], [sourceOrderCode], [pharmacyCode], [pharmacyName], [orderTime], ",
    "    [orderAmount], [couponAmount], [payAmount], [patientMobile], [patientName], [patientSex], [patientAge], ",
    "    [itemNo], [medicineCode], [medicineName], [medicineCommonName], [specification], [manufacturer], "
    "[medicineUnit], ",
    "    [quantity], [unitName], [unitPrice], [totalPrice], [batchNumber], [productionDate], [expiringDate], "
    "[uploadFlag], [uploadTime], [uploadNote]) ",
};

// Drops every bracket character, so "[itemNo], " becomes "itemNo, ".
std::string Unbracket(std::string text) {
  std::string out;
  for (char c : text)
    if (c != '[' && c != ']') out += c;
  return out;
}

template <std::size_t N>
std::string InsertHead(Dialect d, const std::string& table, const char* const (&lines)[N], const char* valuesOpen) {
  // Each column line is followed by a line break. valuesOpen follows the last line, whose closing
  // parenthesis ends the column list.
  std::string sql = d == Dialect::MsSql ? "  insert into [" + table + "](" : "  insert into " + table + "(";
  for (const char* line : lines) sql += (d == Dialect::MsSql ? std::string(line) : Unbracket(line)) + nl;
  return sql + valuesOpen;
}

// One inserted value and the column it goes into (sizes as the log tables
// declare them).
struct Field {
  enum Kind { Text, Decimal, Integer };
  // Points into the document record rather than copying it, so a Field list is valid only while
  // that record lives; each list here is built and used within one call.
  const std::string* value;
  Kind kind;
  int size = 0;  // text length, or decimal precision
  // Decimal places, used only for Decimal.
  int scale = 0;
};

Field Text(const std::string& v, int size) { return {&v, Field::Text, size}; }
// Every amount is a decimal with precision 18; only the scale varies.
Field Amount(const std::string& v, int scale) { return {&v, Field::Decimal, 18, scale}; }
Field Integer(const std::string& v) { return {&v, Field::Integer}; }

// Commas go between literals and none before the first, so three fields give "x,y,z"; the head and
// tail supply the parentheses.
std::string Values(Dialect d, const std::vector<Field>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ",";
    const Field& f = fields[i];
    switch (f.kind) {
      case Field::Text: out += store::TextLiteral(*f.value, f.size, d); break;
      case Field::Decimal: out += store::DecimalLiteral(*f.value, f.size, f.scale, d); break;
      case Field::Integer: out += store::IntegerLiteral(*f.value, d); break;
    }
  }
  return out;
}

std::string InsertTail(Dialect d) {
  // The last three columns are always uploadFlag 1, the server time and an empty note. The leading
  // comma follows the final literal from Values.
  return (d == Dialect::MsSql ? "    , 1, getdate(), '') " : "    , 1, sysdate(), '') ") + nl;
}

// The fourteen line columns, in the order of the column lines from itemNo to expiringDate.
// Quantity keeps 4 decimals, unit price 6 and total price 2.
void AddLineFields(std::vector<Field>& out, const TTaveloDocumentLine& l) {
  for (const Field& f : {Integer(l.itemNo), Text(l.medicineCode, 100), Text(l.medicineName, 200),
                         Text(l.medicineCommonName, 200), Text(l.specification, 100), Text(l.manufacturer, 200),
                         Text(l.medicineUnit, 100), Amount(l.quantity, 4), Text(l.unitName, 100),
                         Amount(l.unitPrice, 6), Amount(l.totalPrice, 2), Text(l.batchNumber, 100),
                         Text(l.productionDate, 50), Text(l.expiringDate, 50)})
    out.push_back(f);
}

// Shared by stock in and stock out. doc supplies the five document fields and, bound as
// TTaveloDocumentLine, the line fields.
template <class Doc>
std::string StockInsert(const TTaveloErp& erp, const std::string& table, const Doc& doc) {
  const Dialect d = DialectOf(erp.dbType);
  if (d == Dialect::None) return {};
  std::vector<Field> fields = {Text(doc.sourceOrderCode, 100), Text(doc.orderTime, 50), Amount(doc.orderAmount, 2),
                               Amount(doc.couponAmount, 2), Amount(doc.payAmount, 2)};
  AddLineFields(fields, doc);
  return InsertHead(d, table, kStockInsertLines, "  values(") + Values(d, fields) + InsertTail(d);
}

std::string SaleInsert(const TTaveloErp& erp, const std::string& table, const TTaveloSaleFields& doc) {
  const Dialect d = DialectOf(erp.dbType);
  if (d == Dialect::None) return {};
  // Twelve document fields, matching the first two sale column lines from SaleOrderFlag to
  // patientAge.
  std::vector<Field> fields = {Integer(doc.SaleOrderFlag),     Text(doc.sourceOrderCode, 100),
                               Text(doc.pharmacyCode, 50),     Text(doc.pharmacyName, 100),
                               Text(doc.orderTime, 50),        Amount(doc.orderAmount, 2),
                               Amount(doc.couponAmount, 2),    Amount(doc.payAmount, 2),
                               Text(doc.patientMobile, 100),   Text(doc.patientName, 100),
                               Text(doc.patientSex, 50),       Text(doc.patientAge, 50)};
  AddLineFields(fields, doc);
  return InsertHead(d, table, kSaleInsertLines, "    values(") + Values(d, fields) + InsertTail(d);
}

// The line columns shared by all four review queries. The text ends in a line break, so the from
// clause starts on a new line.
const char* const kLineColumns =
    "   a.itemno, a.medicineCode, a.medicineName, a.medicineCommonName, a.specification, \r\n"
    "   a.manufacturer, a.medicineUnit, a.quantity, a.unitName, a.unitPrice, a.totalPrice, \r\n"
    "   a.batchNumber, a.productionDate, a.expiringDate, \r\n"
    "   a.uploadFlag, a.uploadTime, a.uploadNote \r\n";

// The review query of a document log: head columns, the line columns, then
// the five filters and the newest uploads first.
std::string LogQuery(const TTaveloErp& erp, const std::string& headColumns, const std::string& table,
                     const std::string& sourceOrderCode, const TTaveloDocumentLine& line,
                     const std::string& uploadTime) {
  const Dialect d = DialectOf(erp.dbType);
  if (d == Dialect::None) return {};
  FilterClause f(d);
  // Five filters in all: document number and medicine code match exactly, the names and
  // manufacturer match by like, and the upload time goes through UploadDayFilter.
  f.Exact(" and a.sourceOrderCode = ", sourceOrderCode);
  f.Exact(" and a.medicineCode=", line.medicineCode);
  f.LikeAny({" and (a.medicineName like ", "      or a.medicineCommonName like "}, line.medicineName);
  f.Like(" and a.manufacturer like ", line.manufacturer);
  store::UploadDayFilter(f, d, uploadTime);
  const std::string from = d == Dialect::MsSql ? " from " + table + " a with(nolock)  where 1=1 "
                                               : " from " + table + " a  where 1=1 ";
  // headColumns ends with a comma, so the line columns continue the same select list.
  return headColumns + kLineColumns + from + f.Text() + nl + " order by a.uploadTime desc ";
}

std::string StockHead(const char* id) {
  return std::string(" SELECT a.") + id + ", a.sourceOrderCode, a.orderTime, a.orderAmount, a.couponAmount, a.payAmount, ";
}

std::string SaleHead(const char* id) {
  return std::string(" SELECT a.") + id +
         ", a.saleOrderFlag, a.sourceOrderCode, a.pharmacyCode, a.pharmacyName, a.orderTime,     a.orderAmount, "
         "a.couponAmount, a.payAmount, a.patientMobile, a.patientName, a.patientSex, a.patientAge, ";
}

}  // namespace

// The whole line record is inserted, so each insert writes one document line with its document
// fields repeated.
std::string StockInLogInsertSql(TTaveloErp erp, TTaveloStockIn line) { return StockInsert(erp, "taveloStockIn", line); }

std::string StockInLogQuerySql(TTaveloErp erp, TTaveloStockIn filter) {
  // The filter record is used three times: for its number, for its line fields in the medicine
  // filters, and for its uploadTime.
  return LogQuery(erp, StockHead("stockInId"), "taveloStockIn", filter.sourceOrderCode, filter, filter.uploadTime);
}

std::string StockOutLogInsertSql(TTaveloErp erp, TTaveloStockOut line) {
  return StockInsert(erp, "taveloStockOut", line);
}

std::string StockOutLogQuerySql(TTaveloErp erp, TTaveloStockOut filter) {
  return LogQuery(erp, StockHead("stockOutId"), "taveloStockOut", filter.sourceOrderCode, filter, filter.uploadTime);
}

std::string SaleOrderLogInsertSql(TTaveloErp erp, TTaveloSaleOrder line) {
  return SaleInsert(erp, "taveloSaleOrder", line);
}

std::string SaleOrderLogQuerySql(TTaveloErp erp, TTaveloSaleOrder filter) {
  return LogQuery(erp, SaleHead("saleOrderId"), "taveloSaleOrder", filter.sourceOrderCode, filter, filter.uploadTime);
}

std::string SaleOrderReturnedLogInsertSql(TTaveloErp erp, TTaveloSaleOrderReturned line) {
  return SaleInsert(erp, "taveloSaleOrderReturned", line);
}

std::string SaleOrderReturnedLogQuerySql(TTaveloErp erp, TTaveloSaleOrderReturned filter) {
  return LogQuery(erp, SaleHead("saleOrderReturnedId"), "taveloSaleOrderReturned", filter.sourceOrderCode, filter,
                  filter.uploadTime);
}

}  // namespace tavelo
