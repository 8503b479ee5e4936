/*
 * Compares the exact text of the document log insert and query statements with expected strings,
 * without any database. Kind builds an erp that differs only in dbType: mssql2000 and mssql2012
 * give the bracketed SQL Server form, mysql-odbc gives the MySQL form, and every other kind tried
 * here gives an empty string. Expected statements are assembled from shared pieces (column lists
 * broken by CRLF, the quoted line values and a tail for the upload columns), so all four document
 * kinds are checked against the same layout.
 */
#include <gtest/gtest.h>

#include "store/LogStoreDocuments.h"

namespace tavelo {
namespace {

// Generated statements break lines with CR LF, so the expected text uses the same pair.
const std::string nl = "\r\n";

TTaveloErp Kind(const char* dbType) {
  TTaveloErp e;
  e.dbType = dbType;
  return e;
}

// The padded code and the manufacturer holding a quote and a backslash show how each dialect
// quotes values; the upload fields carry values that do not appear in the statement.
template <class Doc>
void FillLine(Doc& d) {
  d.itemNo = "1";
  d.medicineCode = " A01 ";
  d.medicineName = "阿莫西林";
  d.medicineCommonName = "阿莫西林胶囊";
  d.specification = "0.25g";
  d.manufacturer = "O'Brien\\";
  d.medicineUnit = "盒";
  d.quantity = "2";
  d.unitName = "盒";
  d.unitPrice = "3.5";
  d.totalPrice = "7";
  d.batchNumber = "B1";
  d.productionDate = "";
  d.expiringDate = "2022-01-01 00:00:00";
  d.uploadFlag = "0";  // ignored: log rows are always uploaded
  d.uploadNote = "x";  // ignored too
}

// Values of the line fields, quoted for SQL Server and for MySQL.
const std::string kMsLineValues =
    "'1',' A01 ','阿莫西林','阿莫西林胶囊','0.25g','O''Brien\\','盒','2','盒','3.5','7','B1','','2022-01-01 00:00:00'";
// Both dialects double the single quote, but only the MySQL text doubles the backslash, and
// neither trims the padded code.
const std::string kMyLineValues =
    "'1',' A01 ','阿莫西林','阿莫西林胶囊','0.25g','O''Brien\\\\','盒','2','盒','3.5','7','B1','','2022-01-01 00:00:00'";

// The list ends with the parenthesis that closes the column list and a line break, since the
// values part follows on its own line.
const std::string kStockColumnsMs =
    "[sourceOrderCode], [orderTime], [orderAmount], [couponAmount], [payAmount], " + nl +
    "    [itemNo], [medicineCode], [medicineName], [medicineCommonName], [specification], [manufacturer], "
    "[medicineUnit], " +
    nl + "    [quantity], [unitName], [unitPrice], [totalPrice], [batchNumber], [productionDate], [expiringDate], " +
    nl + "    [uploadFlag], [uploadTime], [uploadNote]) " + nl;
const std::string kStockColumnsMy =
    "sourceOrderCode, orderTime, orderAmount, couponAmount, payAmount, " + nl +
    "    itemNo, medicineCode, medicineName, medicineCommonName, specification, manufacturer, medicineUnit, " + nl +
    "    quantity, unitName, unitPrice, totalPrice, batchNumber, productionDate, expiringDate, " + nl +
    "    uploadFlag, uploadTime, uploadNote) " + nl;
// Sale documents put SaleOrderFlag first and add pharmacy and patient columns before the shared
// line columns.
const std::string kSaleColumnsMs =
    "[SaleOrderFlag], [sourceOrderCode], [pharmacyCode], [pharmacyName], [orderTime], " + nl +
    "    [orderAmount], [couponAmount], [payAmount], [patientMobile], [patientName], [patientSex], [patientAge], " +
    nl +
    "    [itemNo], [medicineCode], [medicineName], [medicineCommonName], [specification], [manufacturer], "
    "[medicineUnit], " +
    nl +
    "    [quantity], [unitName], [unitPrice], [totalPrice], [batchNumber], [productionDate], [expiringDate], "
    "[uploadFlag], [uploadTime], [uploadNote]) " +
    nl;
const std::string kSaleColumnsMy =
    "SaleOrderFlag, sourceOrderCode, pharmacyCode, pharmacyName, orderTime, " + nl +
    "    orderAmount, couponAmount, payAmount, patientMobile, patientName, patientSex, patientAge, " + nl +
    "    itemNo, medicineCode, medicineName, medicineCommonName, specification, manufacturer, medicineUnit, " + nl +
    "    quantity, unitName, unitPrice, totalPrice, batchNumber, productionDate, expiringDate, uploadFlag, "
    "uploadTime, uploadNote) " +
    nl;
// In every expected insert the three upload columns are filled by the statement itself: flag 1,
// the server's current time and an empty note.
const std::string kMsTail = "    , 1, getdate(), '') " + nl;
const std::string kMyTail = "    , 1, sysdate(), '') " + nl;

template <class Doc>
Doc StockDoc() {
  Doc d;
  FillLine(d);
  // The quote makes this code come out as 'JH''001' in both dialects.
  d.sourceOrderCode = "JH'001";
  d.orderTime = "2020-03-01 08:30:00";
  d.orderAmount = "7";
  d.couponAmount = "0";
  d.payAmount = "7";
  return d;
}

template <class Doc>
Doc SaleDoc() {
  Doc d;
  FillLine(d);
  d.SaleOrderFlag = "1";
  d.sourceOrderCode = "LS001";
  d.pharmacyCode = "";
  d.pharmacyName = "";
  d.orderTime = "2020-03-01 08:30:00";
  d.orderAmount = "7";
  d.couponAmount = "0";
  d.payAmount = "7";
  d.patientMobile = "138";
  d.patientName = "张三";
  d.patientSex = "1";
  d.patientAge = "30";
  return d;
}

TEST(DocumentLogInsertSql, BothDialectsOfEveryKind) {
  // Every value is written as a quoted string, numbers included, e.g. amount 7 as '7'.
  const std::string stockMs = "'JH''001','2020-03-01 08:30:00','7','0','7'," + kMsLineValues;
  const std::string stockMy = "'JH''001','2020-03-01 08:30:00','7','0','7'," + kMyLineValues;
  const std::string saleHeader = "'1','LS001','','','2020-03-01 08:30:00','7','0','7','138','张三','1','30',";
  struct Case {
    std::string name, actual, expected;
  };
  const auto in = StockDoc<TTaveloStockIn>();
  const auto out = StockDoc<TTaveloStockOut>();
  const auto sale = SaleDoc<TTaveloSaleOrder>();
  const auto ret = SaleDoc<TTaveloSaleOrderReturned>();
  // Unrecognised kinds, bare mysql and mssql among them, yield an empty statement.
  const Case cases[] = {
      {"in ms", StockInLogInsertSql(Kind("mssql2000"), in),
       "  insert into [taveloStockIn](" + kStockColumnsMs + "  values(" + stockMs + kMsTail},
      {"in my", StockInLogInsertSql(Kind("mysql-odbc"), in),
       "  insert into taveloStockIn(" + kStockColumnsMy + "  values(" + stockMy + kMyTail},
      {"out ms", StockOutLogInsertSql(Kind("mssql2012"), out),
       "  insert into [taveloStockOut](" + kStockColumnsMs + "  values(" + stockMs + kMsTail},
      {"out my", StockOutLogInsertSql(Kind("mysql-odbc"), out),
       "  insert into taveloStockOut(" + kStockColumnsMy + "  values(" + stockMy + kMyTail},
      {"sale ms", SaleOrderLogInsertSql(Kind("mssql2000"), sale),
       "  insert into [taveloSaleOrder](" + kSaleColumnsMs + "    values(" + saleHeader + kMsLineValues + kMsTail},
      {"sale my", SaleOrderLogInsertSql(Kind("mysql-odbc"), sale),
       "  insert into taveloSaleOrder(" + kSaleColumnsMy + "    values(" + saleHeader + kMyLineValues + kMyTail},
      {"return ms", SaleOrderReturnedLogInsertSql(Kind("mssql2000"), ret),
       "  insert into [taveloSaleOrderReturned](" + kSaleColumnsMs + "    values(" + saleHeader + kMsLineValues +
           kMsTail},
      {"return my", SaleOrderReturnedLogInsertSql(Kind("mysql-odbc"), ret),
       "  insert into taveloSaleOrderReturned(" + kSaleColumnsMy + "    values(" + saleHeader + kMyLineValues +
           kMyTail},
      {"in none", StockInLogInsertSql(Kind(""), in), ""},
      {"out none", StockOutLogInsertSql(Kind("pg"), out), ""},
      {"sale none", SaleOrderLogInsertSql(Kind("mysql"), sale), ""},
      {"return none", SaleOrderReturnedLogInsertSql(Kind("mssql"), ret), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// All query kinds share these line columns; the item column is selected as itemno, the name the
// database test reads back.
const std::string kLineColumns =
    "   a.itemno, a.medicineCode, a.medicineName, a.medicineCommonName, a.specification, " + nl +
    "   a.manufacturer, a.medicineUnit, a.quantity, a.unitName, a.unitPrice, a.totalPrice, " + nl +
    "   a.batchNumber, a.productionDate, a.expiringDate, " + nl + "   a.uploadFlag, a.uploadTime, a.uploadNote " + nl;

// Stock queries select the id, then the order header, then the line columns.
std::string StockHead(const std::string& id) {
  return " SELECT a." + id + ", a.sourceOrderCode, a.orderTime, a.orderAmount, a.couponAmount, a.payAmount, " +
         kLineColumns;
}
// Sale queries add the sale flag and the pharmacy and patient columns between the id and the line
// columns.
std::string SaleHead(const std::string& id) {
  return " SELECT a." + id +
         ", a.saleOrderFlag, a.sourceOrderCode, a.pharmacyCode, a.pharmacyName, a.orderTime,     a.orderAmount, "
         "a.couponAmount, a.payAmount, a.patientMobile, a.patientName, a.patientSex, a.patientAge, " +
         kLineColumns;
}

// One value of each sort: the padded code with a quote becomes = 'X''1', the padded name is
// trimmed and searched in both name columns, the lone % stays inside the added wildcards as '%%%',
// and the day becomes a dialect-specific range.
template <class Doc>
Doc Filter() {
  Doc d;
  d.sourceOrderCode = " X'1 ";
  d.medicineCode = "A01";
  d.medicineName = " 阿莫 ";
  d.manufacturer = "%";
  d.uploadTime = "2020-05-01";
  return d;
}

TEST(DocumentLogQuerySql, BothDialectsOfEveryKind) {
  const std::string clauses = " and a.sourceOrderCode = 'X''1' and a.medicineCode='A01'"
                              " and (a.medicineName like '%阿莫%'      or a.medicineCommonName like '%阿莫%')"
                              " and a.manufacturer like '%%%'";
  const std::string msDay = " and a.uploadTime >= convert(datetime, '2020-05-01', 120)";
  const std::string myDay = " and a.uploadTime >= '2020-05-01'";
  // Rows are listed newest upload first, with or without filters.
  const std::string order = nl + " order by a.uploadTime desc ";
  // SQL Server reads with the nolock hint; both forms start from where 1=1, so each filter appends
  // its own and-clause.
  auto ms = [](const std::string& table) { return " from " + table + " a with(nolock)  where 1=1 "; };
  auto my = [](const std::string& table) { return " from " + table + " a  where 1=1 "; };
  struct Case {
    std::string name, actual, expected;
  };
  // An empty filter adds no clause: only the table, the where 1=1 start and the ordering.
  const Case cases[] = {
      {"in empty", StockInLogQuerySql(Kind("mssql2000"), {}), StockHead("stockInId") + ms("taveloStockIn") + order},
      {"in ms", StockInLogQuerySql(Kind("mssql2000"), Filter<TTaveloStockIn>()),
       StockHead("stockInId") + ms("taveloStockIn") + clauses + msDay + order},
      {"in my", StockInLogQuerySql(Kind("mysql-odbc"), Filter<TTaveloStockIn>()),
       StockHead("stockInId") + my("taveloStockIn") + clauses + myDay + order},
      {"out ms", StockOutLogQuerySql(Kind("mssql2000"), Filter<TTaveloStockOut>()),
       StockHead("stockOutId") + ms("taveloStockOut") + clauses + msDay + order},
      {"out my", StockOutLogQuerySql(Kind("mysql-odbc"), {}), StockHead("stockOutId") + my("taveloStockOut") + order},
      {"sale ms", SaleOrderLogQuerySql(Kind("mssql2000"), Filter<TTaveloSaleOrder>()),
       SaleHead("saleOrderId") + ms("taveloSaleOrder") + clauses + msDay + order},
      {"sale my", SaleOrderLogQuerySql(Kind("mysql-odbc"), Filter<TTaveloSaleOrder>()),
       SaleHead("saleOrderId") + my("taveloSaleOrder") + clauses + myDay + order},
      {"return ms", SaleOrderReturnedLogQuerySql(Kind("mssql2000"), Filter<TTaveloSaleOrderReturned>()),
       SaleHead("saleOrderReturnedId") + ms("taveloSaleOrderReturned") + clauses + msDay + order},
      {"return my", SaleOrderReturnedLogQuerySql(Kind("mysql-odbc"), Filter<TTaveloSaleOrderReturned>()),
       SaleHead("saleOrderReturnedId") + my("taveloSaleOrderReturned") + clauses + myDay + order},
      {"in none", StockInLogQuerySql(Kind(""), {}), ""},
      {"out none", StockOutLogQuerySql(Kind("x"), {}), ""},
      {"sale none", SaleOrderLogQuerySql(Kind("x"), {}), ""},
      {"return none", SaleOrderReturnedLogQuerySql(Kind("x"), {}), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

}  // namespace
}  // namespace tavelo
