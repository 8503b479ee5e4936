/*
 * Generates SQL Server or MySQL CREATE TABLE statements for the log-store tables, one column list
 * per table. Each table is a vector of ColumnDef built by the small factory helpers. CreateTable
 * renders each entry with MsSqlLine or MySqlLine, makes the first entry the primary key and may
 * add one secondary index. The four document tables share their trailing line and upload columns
 * through LineColumns. The MySQL column-work procedure and the query that looks for it are built
 * here as well.
 */
#include "store/Schema.h"

#include <vector>

#include "model/SqlText.h"
#include "store/LogStoreHeld.h"
#include "store/LogStoreUpgrade.h"

namespace tavelo {

namespace {

// Identity is the auto-increment key; every table here lists it first, so CreateTable's primary
// key clause picks it up.
enum class Type { Identity, Int, Varchar, Numeric, Datetime };

struct ColumnDef {
  const char* name;
  Type type;
  int size = 0;   // varchar length or numeric precision
  int scale = 0;  // numeric scale
  // Only Id sets this false through the helpers; Varchar takes it as an argument and HeldTableSql
  // clears it by hand.
  bool nullable = true;
  // Read only by MySqlLine, and only for a nullable column.
  bool mySqlPlainNull = false;  // "int(11) NULL" instead of "DEFAULT NULL"
};

// Positional initialisation: size 0, scale 0, nullable false.
ColumnDef Id(const char* name) { return {name, Type::Identity, 0, 0, false}; }
ColumnDef Int(const char* name) { return {name, Type::Int}; }
ColumnDef Varchar(const char* name, int length, bool nullable = true) {
  return {name, Type::Varchar, length, 0, nullable};
}
ColumnDef Numeric(const char* name, int precision, int scale) { return {name, Type::Numeric, precision, scale}; }
ColumnDef Datetime(const char* name) { return {name, Type::Datetime}; }

// Every line ends in a comma, which is valid because the primary key constraint always follows the
// last column.
std::string MsSqlLine(const ColumnDef& c) {
  std::string line = std::string("    [") + c.name + "] ";
  switch (c.type) {
    // Identity returns early and ignores nullable, since an IDENTITY column is written NOT NULL.
    case Type::Identity: return line + "[int] IDENTITY(1,1) NOT NULL, ";
    case Type::Int: line += "[int]"; break;
    case Type::Varchar: line += "[varchar](" + std::to_string(c.size) + ")"; break;
    case Type::Numeric: line += "[numeric](" + std::to_string(c.size) + ", " + std::to_string(c.scale) + ")"; break;
    case Type::Datetime: line += "[datetime]"; break;
  }
  return line + (c.nullable ? " NULL, " : " NOT NULL, ");
}

std::string MySqlLine(const ColumnDef& c) {
  std::string line = std::string("    `") + c.name + "` ";
  switch (c.type) {
    case Type::Identity: return line + "int(11) NOT NULL AUTO_INCREMENT, ";
    case Type::Int: line += "int(11)"; break;
    case Type::Varchar: line += "varchar(" + std::to_string(c.size) + ")"; break;
    case Type::Numeric: line += "decimal(" + std::to_string(c.size) + "," + std::to_string(c.scale) + ")"; break;
    case Type::Datetime: line += "datetime"; break;
  }
  // NOT NULL takes precedence over mySqlPlainNull. For example, Int("itemNo") with mySqlPlainNull
  // set renders as "`itemNo` int(11) NULL, ".
  if (!c.nullable) return line + " NOT NULL, ";
  return line + (c.mySqlPlainNull ? " NULL, " : " DEFAULT NULL, ");
}

// index: the statement of the table's one secondary index (the column its
// queries join on), created with the table.
std::string CreateTable(const TTaveloErp& erp, const std::string& table, const std::vector<ColumnDef>& columns,
                        std::string (*index)(TTaveloErp) = nullptr, const char* indexName = nullptr,
                        const char* indexColumn = nullptr) {
  const std::string nl = kCrLf;
  std::string sql;
  switch (DialectOf(erp.dbType)) {
    case Dialect::MsSql:
      // The SQL Server text has no IF NOT EXISTS clause, so the whole block is guarded by a
      // sysObjects check for a user table (xtype 'U'). The index is therefore created only
      // together with the table.
      sql = "if (not exists(select 1 from sysObjects where name = '" + table + "' and xtype='U')) " + nl;
      sql += "begin" + nl;
      sql += "  CREATE TABLE [dbo].[" + table + "]( " + nl;
      for (const auto& c : columns) sql += MsSqlLine(c) + nl;
      sql += "  CONSTRAINT [PK_" + table + "] PRIMARY KEY CLUSTERED " + nl;
      sql += "  (" + nl;
      // The first column becomes the clustered key, so the column list must not be empty.
      sql += std::string("\t[") + columns.front().name + "] ASC " + nl;
      sql += "  )) ON [PRIMARY] " + nl;
      // SQL Server takes the index statement from the callback; indexName and indexColumn are read
      // only by the MySQL branch, which declares the key inside CREATE TABLE.
      if (index) sql += "  " + index(erp) + " " + nl;
      sql += "end;" + nl;
      break;
    case Dialect::MySql:
      sql = "  CREATE TABLE IF NOT EXISTS `" + table + "`( " + nl;
      for (const auto& c : columns) sql += MySqlLine(c) + nl;
      // The comma after the primary key is written only when a KEY line follows, so the closing
      // parenthesis never comes after a stray comma.
      sql += std::string("  PRIMARY KEY (`") + columns.front().name + "`)" + (index ? ", " : " ") + nl;
      if (index) sql += std::string("  KEY `") + indexName + "` (`" + indexColumn + "`) " + nl;
      // utf8mb4 whatever the database's default: the store keeps every
      // character the ERP holds (the upgrade step gives the join code the
      // goods code's own character set).
      sql += "  ) ENGINE=InnoDB DEFAULT CHARSET=" + std::string(kLogCharset) + ";" + nl;
      break;
    case Dialect::None:
      break;
  }
  return sql;
}

// Line and upload columns shared by the four document tables.
std::vector<ColumnDef> LineColumns(bool itemNoPlainNull) {
  ColumnDef itemNo = Int("itemNo");
  // Only SaleOrderTableSql asks for the plain NULL form.
  itemNo.mySqlPlainNull = itemNoPlainNull;
  return {
      itemNo,
      Varchar("medicineCode", 100, false),
      Varchar("medicineName", 200),
      Varchar("medicineCommonName", 200),
      Varchar("specification", 100),
      Varchar("manufacturer", 200),
      Varchar("medicineUnit", 100),
      Numeric("quantity", 18, 4),
      Varchar("unitName", 100, false),
      Numeric("unitPrice", 18, 6),
      Numeric("totalPrice", 18, 2),
      Varchar("batchNumber", 100),
      Varchar("productionDate", 50),
      Varchar("expiringDate", 50),
      Int("uploadFlag"),
      Datetime("uploadTime"),
      Varchar("uploadNote", 200),
  };
}

std::vector<ColumnDef> StockDocumentColumns(const char* id) {
  std::vector<ColumnDef> columns = {
      Id(id),
      Varchar("sourceOrderCode", 100, false),
      Varchar("orderTime", 50, false),
      Numeric("orderAmount", 18, 2),
      Numeric("couponAmount", 18, 2),
      Numeric("payAmount", 18, 2),
  };
  // Header columns come first, then the shared line columns, so the id stays first and becomes the
  // key.
  for (const auto& c : LineColumns(false)) columns.push_back(c);
  return columns;
}

std::vector<ColumnDef> SaleDocumentColumns(const char* id, bool itemNoPlainNull) {
  std::vector<ColumnDef> columns = {
      Id(id),
      Int("saleOrderFlag"),
      Varchar("sourceOrderCode", 100, false),
      Varchar("pharmacyCode", 50),
      Varchar("pharmacyName", 100),
      Varchar("orderTime", 50, false),
      Numeric("orderAmount", 18, 2),
      Numeric("couponAmount", 18, 2),
      Numeric("payAmount", 18, 2),
      Varchar("patientMobile", 100),
      Varchar("patientName", 100),
      Varchar("patientSex", 50),
      Varchar("patientAge", 50),
  };
  for (const auto& c : LineColumns(itemNoPlainNull)) columns.push_back(c);
  return columns;
}

}  // namespace

std::string ConfigTableSql(TTaveloErp erp) {
  return CreateTable(erp, "taveloConfig",
                     {Id("configId"), Varchar("configKey", 100, false), Varchar("configValue", 400),
                      Varchar("configNote", 300), Datetime("configTime")});
}

std::string MedicineTableSql(TTaveloErp erp) {
  return CreateTable(erp, "taveloMedicine",
                     {Id("medicineId"), Varchar("medicineCode", 100, false), Varchar("medicineName", 200),
                      Varchar("medicineCommonName", 200), Varchar("specification", 100),
                      Varchar("manufacturer", 200), Varchar("medicineUnit", 100), Int("allowFlag"),
                      Datetime("allowTime"), Int("uploadFlag"), Datetime("uploadTime"), Varchar("uploadNote", 200),
                      Int("uploadBill")},
                     MedicineCodeIndexSql, kMedicineCodeIndex, "medicineCode");
}

std::string StockTableSql(TTaveloErp erp) {
  return CreateTable(erp, "taveloStock",
                     {Id("stockId"), Varchar("medicineCode", 100, false), Numeric("stockQuantity", 18, 4),
                      Int("uploadFlag"), Datetime("uploadTime"), Varchar("uploadNote", 200)});
}

std::string StockInTableSql(TTaveloErp erp) {
  return CreateTable(erp, "taveloStockIn", StockDocumentColumns("stockInId"));
}

std::string StockOutTableSql(TTaveloErp erp) {
  return CreateTable(erp, "taveloStockOut", StockDocumentColumns("stockOutId"));
}

// Only the sale table declares its MySQL itemNo as a plain "NULL"; the
// installed base has it that way.
std::string SaleOrderTableSql(TTaveloErp erp) {
  return CreateTable(erp, "taveloSaleOrder", SaleDocumentColumns("saleOrderId", true));
}

std::string SaleOrderReturnedTableSql(TTaveloErp erp) {
  return CreateTable(erp, "taveloSaleOrderReturned", SaleDocumentColumns("saleOrderReturnedId", false));
}

std::string PharmacyTableSql(TTaveloErp erp) {
  return CreateTable(erp, "taveloPharmacy",
                     {Id("pharmacyId"), Varchar("pharmacyCode", 50, false), Varchar("pharmacyName", 100),
                      Varchar("pharmacyAddress", 300), Int("allowFlag"), Datetime("allowTime"), Int("uploadFlag"),
                      Datetime("uploadTime"), Varchar("uploadNote", 200)},
                     PharmacyCodeIndexSql, kPharmacyCodeIndex, "pharmacyCode");
}

// Documents the platform refused alone; a handful of rows at most.
std::string HeldTableSql(TTaveloErp erp) {
  // tries and releaseFlag are the only Int columns declared NOT NULL, so they are built here and
  // then adjusted.
  ColumnDef tries = Int("tries");
  tries.nullable = false;
  ColumnDef releaseFlag = Int("releaseFlag");
  releaseFlag.nullable = false;
  return CreateTable(erp, "taveloHeld",
                     {Id("heldId"), Varchar("heldKind", 40, false), Varchar("heldCode", 100, false),
                      Datetime("firstTime"), Datetime("lastTime"), tries, Varchar("platformMsg", 500), releaseFlag});
}

std::string ColumnWorkProcedureSql(TTaveloErp erp) {
  // Returns empty text for every dialect except MySQL.
  if (DialectOf(erp.dbType) != Dialect::MySql) return {};
  // The procedure counts the named column in the current database and builds an ALTER only when it
  // fits that count. For example, CType 1 for a column that is already present, or CType 4 for a
  // missing one, leaves @Sql_Str empty, so nothing is executed.
  const std::string nl = kCrLf;
  // Plain CREATE, which every MySQL version knows; the preparation asks
  // ColumnWorkProcedureExistsSql first, so a second run does not fail.
  return "CREATE PROCEDURE `Pro_Temp_ColumnWork`(TableName VARCHAR(50), ColumnName VARCHAR(50), "
         "CType INT, SqlStr VARCHAR(4000)) " + nl +
         "BEGIN " + nl +
         "  DECLARE Rows_Count INT DEFAULT 0; " + nl +
         "  SELECT COUNT(1) INTO Rows_Count FROM INFORMATION_SCHEMA.Columns " + nl +
         "    WHERE table_schema= DATABASE() AND table_name=TableName AND column_name=ColumnName; " + nl +
         "  IF (CType=1 AND Rows_Count<=0) THEN " + nl +
         "    SET @Sql_Str=CONCAT('ALTER TABLE ',TableName,' ADD COLUMN ',ColumnName,' ',SqlStr); " + nl +
         "  ELSEIF (CType=2 AND Rows_Count>0) THEN " + nl +
         "    SET @Sql_Str=CONCAT('ALTER TABLE ',TableName,' MODIFY  ',ColumnName,' ',SqlStr); " + nl +
         "  ELSEIF (CType=3 AND Rows_Count>0) THEN " + nl +
         "    SET @Sql_Str=CONCAT('ALTER TABLE  ',TableName,' CHANGE  ',ColumnName,' ',SqlStr); " + nl +
         "  ELSEIF (CType=4 AND Rows_Count>0) THEN " + nl +
         "    SET @Sql_Str=CONCAT('ALTER TABLE  ',TableName,' DROP COLUMN  ',ColumnName); " + nl +
         "  ELSE " + nl +
         "    SET @Sql_Str=''; " + nl +
         "  END IF; " + nl +
         "  IF (@Sql_Str<>'') THEN " + nl +
         "    PREPARE Column_Work_Stmt FROM @Sql_Str; " + nl +
         "    EXECUTE Column_Work_Stmt; " + nl +
         "    DEALLOCATE PREPARE Column_Work_Stmt; " + nl +
         "  END IF; " + nl +
         "END" + nl;
}

std::string ColumnWorkProcedureExistsSql(TTaveloErp erp) {
  // Searches only the current database, which is where a CREATE PROCEDURE without a schema puts
  // the routine.
  if (DialectOf(erp.dbType) != Dialect::MySql) return {};
  return "select 1 from information_schema.routines where routine_schema = DATABASE() "
         "and routine_name = 'Pro_Temp_ColumnWork'";
}

}  // namespace tavelo
