// Statements that bring a log store made by an earlier version up to the
// current definitions: the indexes the ERP queries join on, and on MySQL the
// character sets below.
#pragma once

#include <string>
#include <vector>

#include "model/UnitTaveloType.h"

namespace tavelo {

inline constexpr const char* kMedicineCodeIndex = "IX_taveloMedicine_medicineCode";
inline constexpr const char* kPharmacyCodeIndex = "IX_taveloPharmacy_pharmacyCode";

// taveloMedicine(medicineCode): every item query joins the ERP's goods on it.
std::string MedicineCodeIndexSql(TTaveloErp erp);
// A row when an index of taveloMedicine starts with medicineCode (whatever
// its name, so an index made by hand is not doubled).
std::string MedicineCodeIndexExistsSql(TTaveloErp erp);
// taveloPharmacy(pharmacyCode): the wholesale sale headers join on it.
std::string PharmacyCodeIndexSql(TTaveloErp erp);
std::string PharmacyCodeIndexExistsSql(TTaveloErp erp);

// The indexes the review searches and the stock-history retention read by:
// uploadTime of the stock and the four document logs. (No index on
// taveloStock (medicineCode, uploadTime): no query reads the history by
// good, and with it MariaDB joins the whole year's search from the
// catalogue log and sorts it, ten times slower.)
struct LogIndex {
  const char* name;
  const char* table;
  const char* column;
};
const std::vector<LogIndex>& ReviewLogIndexes();
// CREATE INDEX of the index of that name; empty for a name not in the list.
std::string LogIndexSql(TTaveloErp erp, const std::string& name);
// A row when the table has an index on the same leading column, whatever
// its name, so that an index made by hand is not doubled.
std::string LogIndexExistsSql(TTaveloErp erp, const std::string& name);

// MySQL log tables hold every character: their texts are utf8mb4, whatever
// the database's default (an old server's latin1 included). Only the code
// they join the ERP's goods on follows the goods code column's character set
// and collation, so that the join compares without converting and the index
// serves it.
inline constexpr const char* kLogCharset = "utf8mb4";
inline constexpr const char* kCodeColumn = "medicineCode";

// Whether a character set can be the join column's: one that holds Chinese.
bool HoldsChinese(const std::string& characterSet);
// MySQL only: one row per text column of the given log tables, and one for
// the ERP's goods code column where the kind's goods table is known, with
// the columns tableName, columnName, characterSet and collationName.
std::string LogCharsetSql(TTaveloErp erp, const std::vector<std::string>& tables);
// The ERP goods table LogCharsetSql reports; empty when none.
std::string GoodsTableOf(const TTaveloErp& erp);
// Converts a log table's texts to kLogCharset (MySQL only).
std::string LogTableConvertSql(TTaveloErp erp, const std::string& table);
// Gives a log table's medicineCode that character set and collation (MySQL
// only). Empty when a name is not plain: they come from the server, but they
// are put into the statement as they are.
std::string CodeColumnCharsetSql(TTaveloErp erp, const std::string& table, const std::string& characterSet,
                                 const std::string& collation);

}  // namespace tavelo
