// Allowing and withholding catalogue entries and customer pharmacies: the
// check-box rules of the review grids, one row at a time or all at once, and
// the saves into the log store. The saves block on the database they are
// handed (borrowed for the call; not the push engine's connection while an
// upload transaction may be open on it); the rules are pure.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/Database.h"
#include "model/UnitTaveloType.h"

namespace tavelo {

inline constexpr const char* kMedicineTextsMissing = "编码、商品名、通用名、规格、生产企业、单位有为空的 不能上传！";
inline constexpr const char* kPharmacyTextsMissing = "编码、名称、地址有为空的 不能上传！";

enum class AllowOutcome {
  Allowed,   // saved with allowFlag "1"
  Withheld,  // saved with allowFlag "0"
  Refused,   // a required text is empty: nothing saved
  Skipped,   // select-all: already in the wanted state, or an empty text; nothing saved
  NotSaved,  // pharmacies on a database without the pharmacy log (mysql-odbc): nothing written
};
const char* AllowOutcomeName(AllowOutcome outcome);

struct AllowResult {
  std::string code;
  std::string name;
  AllowOutcome outcome = AllowOutcome::Skipped;
  std::string message;  // the refusal message for the status field, else empty
};

// The ERP's goods and customers with their allow state, as the review grids
// show them in edit mode (MedicineSourceSql, PharmacySourceSql).
std::vector<TTaveloMedicine> MedicineSourceRows(db::Database& database, const TTaveloErp& erp,
                                                const TTaveloMedicine& filter);
std::vector<TTaveloPharmacy> PharmacySourceRows(db::Database& database, const TTaveloErp& erp,
                                                const TTaveloPharmacy& filter);

// Writes one allow decision: MedicineAllowSql as one batch on SQL Server, the
// existence query then the insert or update on mysql-odbc.
void SaveMedicineAllow(db::Database& database, TTaveloErp erp, const TTaveloMedicine& medicine);
// PharmacyAllowSql on SQL Server; false (nothing written) on mysql-odbc.
bool SavePharmacyAllow(db::Database& database, const TTaveloErp& erp, const TTaveloPharmacy& pharmacy);

// Whether a row may be allowed: every required text holds more than blanks.
bool MedicineTextsGiven(const TTaveloMedicine& row);
bool PharmacyTextsGiven(const TTaveloPharmacy& row);

// One row's box ticked (allow) or unticked. A catalogue row is saved with
// its texts as they stand, a pharmacy row trimmed; in both a text of blanks
// counts as missing, as it does for the header box.
AllowResult SetMedicineAllowed(db::Database& database, const TTaveloErp& erp, const TTaveloMedicine& row, bool allow);
AllowResult SetPharmacyAllowed(db::Database& database, const TTaveloErp& erp, const TTaveloPharmacy& row, bool allow);

// The header box: every row in order, texts trimmed; a row already in the
// wanted state is not written again, a row with an empty text stays off
// without a message. Rows written before a database error stay written;
// each row's result goes to observer as soon as it is done, so a caller
// knows them even when a later row throws.
using AllowObserver = std::function<void(const AllowResult&)>;
std::vector<AllowResult> SetAllMedicinesAllowed(db::Database& database, const TTaveloErp& erp,
                                                const std::vector<TTaveloMedicine>& rows, bool allow,
                                                const AllowObserver& observer = {});
std::vector<AllowResult> SetAllPharmaciesAllowed(db::Database& database, const TTaveloErp& erp,
                                                 const std::vector<TTaveloPharmacy>& rows, bool allow,
                                                 const AllowObserver& observer = {});

}  // namespace tavelo
