// Statements that bring a log store made by an earlier version up to the
// current definitions: the indexes the ERP queries join on, and on MySQL a
// catalogue log in the character set of the ERP's goods code, without which
// the join converts the column and cannot use the index.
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

// MySQL only, and only for kinds whose goods table is known: one row for
// taveloMedicine.medicineCode and one for the ERP's goods code column, with
// the columns tableName, characterSet and collationName.
std::string MedicineCharsetSql(TTaveloErp erp);
// The ERP goods table MedicineCharsetSql compares with; empty when none.
std::string GoodsTableOf(const TTaveloErp& erp);
// Converts taveloMedicine to that character set and collation (MySQL only).
// Empty when either is not a plain name: they come from the server, but
// they are put into the statement as they are.
std::string MedicineConvertSql(TTaveloErp erp, const std::string& characterSet, const std::string& collation);

}  // namespace tavelo
