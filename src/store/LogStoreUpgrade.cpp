/*
 * Produces the statements an upgrade runs. These are a probe for an index that leads with a given
 * column, the CREATE INDEX of the code indexes and the review-log indexes, and on MySQL the
 * character-set report and the ALTER TABLE statements. CreateIndex and IndexExists take the same
 * IndexDef, so each index that can be created has a probe that looks at its leading column, not
 * its name. Review-log indexes are reached only by a name found in ReviewLogIndexes, and each
 * table, character set or collation a caller passes to the MySQL statements must pass PlainName.
 * The statement builders return empty text for the None dialect, and the character-set ones for
 * anything but MySQL.
 */
#include "store/LogStoreUpgrade.h"

#include "model/SqlText.h"

namespace tavelo {

namespace {

struct IndexDef {
  const char* name;
  const char* table;
  const char* column;
};
// The names are the header's constants, so creation and probe refer to one definition.
constexpr IndexDef kMedicineCode{kMedicineCodeIndex, "taveloMedicine", "medicineCode"};
constexpr IndexDef kPharmacyCode{kPharmacyCodeIndex, "taveloPharmacy", "pharmacyCode"};

std::string CreateIndex(const TTaveloErp& erp, const IndexDef& index) {
  const std::string name = index.name, table = index.table, column = index.column;
  switch (DialectOf(erp.dbType)) {
    case Dialect::MsSql:
      // SQL Server quotes names with brackets and puts the index in dbo. MySQL quotes them with
      // backticks.
      return "CREATE INDEX [" + name + "] ON [dbo].[" + table + "] ([" + column + "] ASC)";
    case Dialect::MySql:
      return "CREATE INDEX `" + name + "` ON `" + table + "` (`" + column + "`)";
    case Dialect::None:
      break;
  }
  return {};
}

// Any index whose first column is the column; statistics are not indexes.
std::string IndexExists(const TTaveloErp& erp, const IndexDef& index) {
  const std::string table = index.table, column = index.column;
  switch (DialectOf(erp.dbType)) {
    // sysindexes also lists statistics, hence IsStatistics = 0. keyno = 1 keeps only the indexes
    // whose first key is the column.
    case Dialect::MsSql:
      // The compatibility views exist from SQL Server 2000 on.
      return "select 1 from sysindexes i inner join sysindexkeys k on k.id = i.id and k.indid = i.indid "
             "inner join syscolumns c on c.id = k.id and c.colid = k.colid "
             "where i.id = object_id('dbo." + table + "') and k.keyno = 1 and c.name = '" + column +
             "' and indexproperty(i.id, i.name, 'IsStatistics') = 0";
    case Dialect::MySql:
      // seq_in_index = 1 applies the same leading-column rule. information_schema.statistics lists
      // MySQL's indexes.
      return "select 1 from information_schema.statistics where table_schema = DATABASE() and table_name = '" +
             table + "' and column_name = '" + column + "' and seq_in_index = 1";
    case Dialect::None:
      break;
  }
  return {};
}

// The goods table and code column the catalogue log is joined with, per
// MySQL kind (by ordinal, as the adapters are dispatched).
struct GoodsCode {
  int ordinal;
  const char* table;
  const char* column;
};
// Only ordinal 3 has a goods table here. Any other MySQL ordinal gets nullptr from GoodsCodeOf,
// and with it no goods row in LogCharsetSql and an empty GoodsTableOf.
constexpr GoodsCode kGoodsCodes[] = {
    {3, "t_bas_goods", "goodscode"},  // nfky
};

const GoodsCode* GoodsCodeOf(const TTaveloErp& erp) {
  if (DialectOf(erp.dbType) != Dialect::MySql) return nullptr;
  for (const auto& g : kGoodsCodes)
    if (g.ordinal == erp.ordinal) return &g;
  return nullptr;
}

// Letters, digits and underscore, up to 64 characters (MySQL's identifier limit). Such a name
// holds no quote or backtick to break the statement it is put into.
bool PlainName(const std::string& text) {
  if (text.empty() || text.size() > 64) return false;
  for (const char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Exact, case-sensitive match against the listed names. An unknown name gives nullptr, and then
// empty statements.
const LogIndex* FindLogIndex(const std::string& name) {
  for (const auto& index : ReviewLogIndexes())
    if (name == index.name) return &index;
  return nullptr;
}

}  // namespace

const std::vector<LogIndex>& ReviewLogIndexes() {
  // A function-local static, built once at the first call and returned by reference to every
  // caller.
  static const std::vector<LogIndex> list = {
      {"IX_taveloStock_uploadTime", "taveloStock", "uploadTime"},
      {"IX_taveloStockIn_uploadTime", "taveloStockIn", "uploadTime"},
      {"IX_taveloStockOut_uploadTime", "taveloStockOut", "uploadTime"},
      {"IX_taveloSaleOrder_uploadTime", "taveloSaleOrder", "uploadTime"},
      {"IX_taveloSaleOrderReturned_uploadTime", "taveloSaleOrderReturned", "uploadTime"},
  };
  return list;
}

// The same statements as the code indexes, for the index of that name.
std::string LogIndexSql(TTaveloErp erp, const std::string& name) {
  const LogIndex* index = FindLogIndex(name);
  // The found entry is copied into an IndexDef, so review-log indexes go through the same creation
  // and probe code as the code indexes.
  return index ? CreateIndex(erp, {index->name, index->table, index->column}) : std::string();
}

std::string LogIndexExistsSql(TTaveloErp erp, const std::string& name) {
  const LogIndex* index = FindLogIndex(name);
  return index ? IndexExists(erp, {index->name, index->table, index->column}) : std::string();
}

std::string MedicineCodeIndexSql(TTaveloErp erp) { return CreateIndex(erp, kMedicineCode); }
std::string MedicineCodeIndexExistsSql(TTaveloErp erp) { return IndexExists(erp, kMedicineCode); }
std::string PharmacyCodeIndexSql(TTaveloErp erp) { return CreateIndex(erp, kPharmacyCode); }
std::string PharmacyCodeIndexExistsSql(TTaveloErp erp) { return IndexExists(erp, kPharmacyCode); }

std::string GoodsTableOf(const TTaveloErp& erp) {
  const GoodsCode* goods = GoodsCodeOf(erp);
  return goods ? goods->table : "";
}

// Compared without regard to case, so "UTF8MB4" passes. latin1 and any set not listed fail.
bool HoldsChinese(const std::string& characterSet) {
  for (const char* name : {"utf8mb4", "utf8mb3", "utf8", "gbk", "gb18030"})
    if (EqualsNoCase(characterSet, name)) return true;
  return false;
}

std::string LogCharsetSql(TTaveloErp erp, const std::vector<std::string>& tables) {
  if (DialectOf(erp.dbType) != Dialect::MySql || tables.empty()) return {};
  std::string names;
  for (const auto& table : tables) {
    if (!PlainName(table)) return {};
    // For example, {"taveloStock", "taveloSaleOrder"} gives 'taveloStock', 'taveloSaleOrder'. One
    // name that is not plain makes the whole query empty.
    names += (names.empty() ? "'" : ", '") + table + "'";
  }
  std::string sql =
      "select table_name as tableName, column_name as columnName, character_set_name as characterSet, "
      "collation_name as collationName from information_schema.columns "
      "where table_schema = DATABASE() and character_set_name is not null and (table_name in (" +
      names + ")";
  // The goods column is ORed inside the outer parenthesis, so the schema and not-null conditions
  // still apply to it.
  if (const GoodsCode* goods = GoodsCodeOf(erp))
    sql += std::string(" or (table_name = '") + goods->table + "' and column_name = '" + goods->column + "')";
  return sql + ")";
}

std::string LogTableConvertSql(TTaveloErp erp, const std::string& table) {
  if (DialectOf(erp.dbType) != Dialect::MySql || !PlainName(table)) return {};
  // CONVERT TO changes every text column, medicineCode included. CodeColumnCharsetSql must
  // therefore run after this statement, or the conversion would overwrite the code column's
  // character set.
  return "ALTER TABLE `" + table + "` CONVERT TO CHARACTER SET " + kLogCharset;
}

std::string CodeColumnCharsetSql(TTaveloErp erp, const std::string& table, const std::string& characterSet,
                                 const std::string& collation) {
  // MODIFY replaces the whole column definition, so the type, length and NOT NULL are restated
  // with the new character set and collation.
  if (DialectOf(erp.dbType) != Dialect::MySql || !PlainName(table) || !PlainName(characterSet) ||
      !PlainName(collation))
    return {};
  // Every log table declares its medicineCode alike.
  return "ALTER TABLE `" + table + "` MODIFY `" + kCodeColumn + "` varchar(100) CHARACTER SET " + characterSet +
         " COLLATE " + collation + " NOT NULL";
}

}  // namespace tavelo
