/*
 * Checks that each log table's creation statement matches the text rebuilt here from its column
 * list, for SQL Server and MySQL, and that other kinds get an empty string. MsSqlTable and
 * MySqlTable assemble the expected statement from a table name, its id column, its column
 * definitions and an optional index column. Tables that share a layout share their column lists,
 * with the document line columns joined after each table's own leading columns. One test spells
 * out the stock table in full, and the last checks the MySQL column procedure and its existence
 * query.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "store/Schema.h"

namespace tavelo {
namespace {

// Every statement line ends in CRLF, and the expected text is built with the same ending.
const std::string nl = "\r\n";

// This kind is default-built with only dbType set, so the table builders are checked on the
// database type alone.
TTaveloErp Kind(const char* dbType) {
  TTaveloErp e;
  e.dbType = dbType;
  return e;
}

// index: the column of the table's one secondary index, empty for none.
std::string MsSqlTable(const std::string& table, const std::string& id, const std::vector<std::string>& columns,
                       const std::string& index) {
  // Creates the table only when sysObjects has no user table (xtype U) of that name, with
  // everything in one begin ... end block.
  std::string s = "if (not exists(select 1 from sysObjects where name = '" + table + "' and xtype='U')) " + nl +
                  "begin" + nl + "  CREATE TABLE [dbo].[" + table + "]( " + nl;
  // Every column, the last included, is followed by a comma, since the primary key constraint
  // comes after them.
  for (const auto& c : columns) s += "    " + c + ", " + nl;
  // The id column alone makes the clustered primary key, named PK_ and the table name.
  s += "  CONSTRAINT [PK_" + table + "] PRIMARY KEY CLUSTERED " + nl + "  (" + nl + "\t[" + id + "] ASC " + nl +
       "  )) ON [PRIMARY] " + nl;
  // The index is created inside the same block, so a table that already exists gets no index from
  // this statement.
  if (!index.empty())
    s += "  CREATE INDEX [IX_" + table + "_" + index + "] ON [dbo].[" + table + "] ([" + index + "] ASC) " + nl;
  return s + "end;" + nl;
}

// utf8mb4 whatever the database's default.
std::string MySqlTable(const std::string& table, const std::string& id, const std::vector<std::string>& columns,
                       const std::string& index) {
  // IF NOT EXISTS leaves a table that already exists as it is.
  std::string s = "  CREATE TABLE IF NOT EXISTS `" + table + "`( " + nl;
  for (const auto& c : columns) s += "    " + c + ", " + nl;
  // Every table ends with InnoDB and this charset.
  const std::string end = "  ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;" + nl;
  // Without an index the primary key is the last entry and takes no comma; with one, the KEY line
  // named IX_table_column follows it.
  if (index.empty()) return s + "  PRIMARY KEY (`" + id + "`) " + nl + end;
  return s + "  PRIMARY KEY (`" + id + "`), " + nl + "  KEY `IX_" + table + "_" + index + "` (`" + index + "`) " + nl + end;
}

// Line columns of the document tables, SQL Server and MySQL.
const std::vector<std::string> kMsLines = {
    "[itemNo] [int] NULL",
    "[medicineCode] [varchar](100) NOT NULL",
    "[medicineName] [varchar](200) NULL",
    "[medicineCommonName] [varchar](200) NULL",
    "[specification] [varchar](100) NULL",
    "[manufacturer] [varchar](200) NULL",
    "[medicineUnit] [varchar](100) NULL",
    "[quantity] [numeric](18, 4) NULL",
    "[unitName] [varchar](100) NOT NULL",
    "[unitPrice] [numeric](18, 6) NULL",
    "[totalPrice] [numeric](18, 2) NULL",
    "[batchNumber] [varchar](100) NULL",
    "[productionDate] [varchar](50) NULL",
    "[expiringDate] [varchar](50) NULL",
    "[uploadFlag] [int] NULL",
    "[uploadTime] [datetime] NULL",
    "[uploadNote] [varchar](200) NULL",
};
// The itemNo definition is passed in because the two sale tables write it differently; the
// remaining line columns are the same for every document table.
std::vector<std::string> MyLines(const char* itemNo) {
  return {
      itemNo,
      "`medicineCode` varchar(100) NOT NULL",
      "`medicineName` varchar(200) DEFAULT NULL",
      "`medicineCommonName` varchar(200) DEFAULT NULL",
      "`specification` varchar(100) DEFAULT NULL",
      "`manufacturer` varchar(200) DEFAULT NULL",
      "`medicineUnit` varchar(100) DEFAULT NULL",
      "`quantity` decimal(18,4) DEFAULT NULL",
      "`unitName` varchar(100) NOT NULL",
      "`unitPrice` decimal(18,6) DEFAULT NULL",
      "`totalPrice` decimal(18,2) DEFAULT NULL",
      "`batchNumber` varchar(100) DEFAULT NULL",
      "`productionDate` varchar(50) DEFAULT NULL",
      "`expiringDate` varchar(50) DEFAULT NULL",
      "`uploadFlag` int(11) DEFAULT NULL",
      "`uploadTime` datetime DEFAULT NULL",
      "`uploadNote` varchar(200) DEFAULT NULL",
  };
}

// Takes a by value so the copy can be extended and returned.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Stock in and out tables: an identity id, order code, order time and three amounts, then the line
// columns.
std::vector<std::string> MsStockDoc(const std::string& id) {
  return Join({"[" + id + "] [int] IDENTITY(1,1) NOT NULL", "[sourceOrderCode] [varchar](100) NOT NULL",
               "[orderTime] [varchar](50) NOT NULL", "[orderAmount] [numeric](18, 2) NULL",
               "[couponAmount] [numeric](18, 2) NULL", "[payAmount] [numeric](18, 2) NULL"},
              kMsLines);
}
std::vector<std::string> MyStockDoc(const std::string& id) {
  return Join({"`" + id + "` int(11) NOT NULL AUTO_INCREMENT", "`sourceOrderCode` varchar(100) NOT NULL",
               "`orderTime` varchar(50) NOT NULL", "`orderAmount` decimal(18,2) DEFAULT NULL",
               "`couponAmount` decimal(18,2) DEFAULT NULL", "`payAmount` decimal(18,2) DEFAULT NULL"},
              MyLines("`itemNo` int(11) DEFAULT NULL"));
}
// Sale tables add a flag, pharmacy and patient columns before the line columns.
std::vector<std::string> MsSaleDoc(const std::string& id) {
  return Join({"[" + id + "] [int] IDENTITY(1,1) NOT NULL", "[saleOrderFlag] [int] NULL",
               "[sourceOrderCode] [varchar](100) NOT NULL", "[pharmacyCode] [varchar](50) NULL",
               "[pharmacyName] [varchar](100) NULL", "[orderTime] [varchar](50) NOT NULL",
               "[orderAmount] [numeric](18, 2) NULL", "[couponAmount] [numeric](18, 2) NULL",
               "[payAmount] [numeric](18, 2) NULL", "[patientMobile] [varchar](100) NULL",
               "[patientName] [varchar](100) NULL", "[patientSex] [varchar](50) NULL",
               "[patientAge] [varchar](50) NULL"},
              kMsLines);
}
// The same sale layout for MySQL, with an auto-increment id and the itemNo text given by the
// caller.
std::vector<std::string> MySaleDoc(const std::string& id, const char* itemNo) {
  return Join({"`" + id + "` int(11) NOT NULL AUTO_INCREMENT", "`saleOrderFlag` int(11) DEFAULT NULL",
               "`sourceOrderCode` varchar(100) NOT NULL", "`pharmacyCode` varchar(50) DEFAULT NULL",
               "`pharmacyName` varchar(100) DEFAULT NULL", "`orderTime` varchar(50) NOT NULL",
               "`orderAmount` decimal(18,2) DEFAULT NULL", "`couponAmount` decimal(18,2) DEFAULT NULL",
               "`payAmount` decimal(18,2) DEFAULT NULL", "`patientMobile` varchar(100) DEFAULT NULL",
               "`patientName` varchar(100) DEFAULT NULL", "`patientSex` varchar(50) DEFAULT NULL",
               "`patientAge` varchar(50) DEFAULT NULL"},
              MyLines(itemNo));
}

// One expected table: its builder, its column definitions in each dialect and the indexed column,
// empty for none.
struct TableCase {
  std::string table;
  std::string id;
  std::function<std::string(TTaveloErp)> build;
  std::vector<std::string> msColumns;
  std::vector<std::string> myColumns;
  std::string index = "";  // the column the ERP queries join on
};

// Only taveloMedicine and taveloPharmacy carry an index in their creation text, on medicineCode
// and pharmacyCode; every other table is created with the primary key alone.
std::vector<TableCase> Tables() {
  return {
      {"taveloConfig", "configId", ConfigTableSql,
       {"[configId] [int] IDENTITY(1,1) NOT NULL", "[configKey] [varchar](100) NOT NULL",
        "[configValue] [varchar](400) NULL", "[configNote] [varchar](300) NULL", "[configTime] [datetime] NULL"},
       {"`configId` int(11) NOT NULL AUTO_INCREMENT", "`configKey` varchar(100) NOT NULL",
        "`configValue` varchar(400) DEFAULT NULL", "`configNote` varchar(300) DEFAULT NULL",
        "`configTime` datetime DEFAULT NULL"}},
      {"taveloMedicine", "medicineId", MedicineTableSql,
       {"[medicineId] [int] IDENTITY(1,1) NOT NULL", "[medicineCode] [varchar](100) NOT NULL",
        "[medicineName] [varchar](200) NULL", "[medicineCommonName] [varchar](200) NULL",
        "[specification] [varchar](100) NULL", "[manufacturer] [varchar](200) NULL",
        "[medicineUnit] [varchar](100) NULL", "[allowFlag] [int] NULL", "[allowTime] [datetime] NULL",
        "[uploadFlag] [int] NULL", "[uploadTime] [datetime] NULL", "[uploadNote] [varchar](200) NULL",
        "[uploadBill] [int] NULL"},
       {"`medicineId` int(11) NOT NULL AUTO_INCREMENT", "`medicineCode` varchar(100) NOT NULL",
        "`medicineName` varchar(200) DEFAULT NULL", "`medicineCommonName` varchar(200) DEFAULT NULL",
        "`specification` varchar(100) DEFAULT NULL", "`manufacturer` varchar(200) DEFAULT NULL",
        "`medicineUnit` varchar(100) DEFAULT NULL", "`allowFlag` int(11) DEFAULT NULL",
        "`allowTime` datetime DEFAULT NULL", "`uploadFlag` int(11) DEFAULT NULL",
        "`uploadTime` datetime DEFAULT NULL", "`uploadNote` varchar(200) DEFAULT NULL",
        "`uploadBill` int(11) DEFAULT NULL"},
       "medicineCode"},
      {"taveloStock", "stockId", StockTableSql,
       {"[stockId] [int] IDENTITY(1,1) NOT NULL", "[medicineCode] [varchar](100) NOT NULL",
        "[stockQuantity] [numeric](18, 4) NULL", "[uploadFlag] [int] NULL", "[uploadTime] [datetime] NULL",
        "[uploadNote] [varchar](200) NULL"},
       {"`stockId` int(11) NOT NULL AUTO_INCREMENT", "`medicineCode` varchar(100) NOT NULL",
        "`stockQuantity` decimal(18,4) DEFAULT NULL", "`uploadFlag` int(11) DEFAULT NULL",
        "`uploadTime` datetime DEFAULT NULL", "`uploadNote` varchar(200) DEFAULT NULL"}},
      {"taveloStockIn", "stockInId", StockInTableSql, MsStockDoc("stockInId"), MyStockDoc("stockInId")},
      {"taveloStockOut", "stockOutId", StockOutTableSql, MsStockDoc("stockOutId"), MyStockDoc("stockOutId")},
      // Only the sale table's MySQL itemNo is a plain "NULL".
      {"taveloSaleOrder", "saleOrderId", SaleOrderTableSql, MsSaleDoc("saleOrderId"),
       MySaleDoc("saleOrderId", "`itemNo` int(11) NULL")},
      {"taveloSaleOrderReturned", "saleOrderReturnedId", SaleOrderReturnedTableSql, MsSaleDoc("saleOrderReturnedId"),
       MySaleDoc("saleOrderReturnedId", "`itemNo` int(11) DEFAULT NULL")},
      {"taveloPharmacy", "pharmacyId", PharmacyTableSql,
       {"[pharmacyId] [int] IDENTITY(1,1) NOT NULL", "[pharmacyCode] [varchar](50) NOT NULL",
        "[pharmacyName] [varchar](100) NULL", "[pharmacyAddress] [varchar](300) NULL", "[allowFlag] [int] NULL",
        "[allowTime] [datetime] NULL", "[uploadFlag] [int] NULL", "[uploadTime] [datetime] NULL",
        "[uploadNote] [varchar](200) NULL"},
       {"`pharmacyId` int(11) NOT NULL AUTO_INCREMENT", "`pharmacyCode` varchar(50) NOT NULL",
        "`pharmacyName` varchar(100) DEFAULT NULL", "`pharmacyAddress` varchar(300) DEFAULT NULL",
        "`allowFlag` int(11) DEFAULT NULL", "`allowTime` datetime DEFAULT NULL", "`uploadFlag` int(11) DEFAULT NULL",
        "`uploadTime` datetime DEFAULT NULL", "`uploadNote` varchar(200) DEFAULT NULL"},
       "pharmacyCode"},
  };
}

// Two SQL Server type texts in different case give the same text; an empty and an unknown type
// give nothing.
TEST(LogStoreTables, BothDialectsOfEveryTable) {
  for (const auto& t : Tables()) {
    SCOPED_TRACE(t.table);
    EXPECT_EQ(t.build(Kind("mssql2000")), MsSqlTable(t.table, t.id, t.msColumns, t.index));
    EXPECT_EQ(t.build(Kind("MSSQL2016")), MsSqlTable(t.table, t.id, t.msColumns, t.index));
    EXPECT_EQ(t.build(Kind("mysql-odbc")), MySqlTable(t.table, t.id, t.myColumns, t.index));
    EXPECT_EQ(t.build(Kind("")), "");
    EXPECT_EQ(t.build(Kind("oracle")), "");
  }
}

// taveloStock has no index in Tables, so no CREATE INDEX line comes before end.
TEST(LogStoreTables, StockTableExample) {
  // The one table written out whole, as it reads in the documentation.
  EXPECT_EQ(StockTableSql(Kind("mssql2008")),
            "if (not exists(select 1 from sysObjects where name = 'taveloStock' and xtype='U')) \r\n"
            "begin\r\n"
            "  CREATE TABLE [dbo].[taveloStock]( \r\n"
            "    [stockId] [int] IDENTITY(1,1) NOT NULL, \r\n"
            "    [medicineCode] [varchar](100) NOT NULL, \r\n"
            "    [stockQuantity] [numeric](18, 4) NULL, \r\n"
            "    [uploadFlag] [int] NULL, \r\n"
            "    [uploadTime] [datetime] NULL, \r\n"
            "    [uploadNote] [varchar](200) NULL, \r\n"
            "  CONSTRAINT [PK_taveloStock] PRIMARY KEY CLUSTERED \r\n"
            "  (\r\n"
            "\t[stockId] ASC \r\n"
            "  )) ON [PRIMARY] \r\n"
            "end;\r\n");
}

TEST(ColumnWorkProcedureSql, MySqlOnly) {
  EXPECT_EQ(ColumnWorkProcedureSql(Kind("mssql2000")), "");
  EXPECT_EQ(ColumnWorkProcedureSql(Kind("xyz")), "");
  const std::string sql = ColumnWorkProcedureSql(Kind("MySQL-ODBC"));
  // rfind from position 0 can only match at the start, so comparing with 0 checks that the text
  // begins with the procedure header and its four parameters.
  EXPECT_EQ(sql.rfind("CREATE PROCEDURE `Pro_Temp_ColumnWork`(TableName VARCHAR(50), "
                      "ColumnName VARCHAR(50), CType INT, SqlStr VARCHAR(4000))",
                      0),
            0u);
  // The body is checked piece by piece: the add, modify, change and drop forms it builds from its
  // arguments, and the test against the current database's schema.
  for (const char* piece : {"'ALTER TABLE ',TableName,' ADD COLUMN ',ColumnName,' ',SqlStr",
                            "'ALTER TABLE ',TableName,' MODIFY  ',ColumnName,' ',SqlStr",
                            "'ALTER TABLE  ',TableName,' CHANGE  ',ColumnName,' ',SqlStr",
                            "'ALTER TABLE  ',TableName,' DROP COLUMN  ',ColumnName)", "table_schema= DATABASE()"})
    EXPECT_NE(sql.find(piece), std::string::npos) << piece;
  // Existence is looked up by name among the current database's routines; SQL Server gets an empty
  // string here as for the procedure itself.
  EXPECT_EQ(ColumnWorkProcedureExistsSql(Kind("mysql-odbc")),
            "select 1 from information_schema.routines where routine_schema = DATABASE() "
            "and routine_name = 'Pro_Temp_ColumnWork'");
  EXPECT_EQ(ColumnWorkProcedureExistsSql(Kind("mssql2000")), "");
}

}  // namespace
}  // namespace tavelo
