// Log-store statements for the catalogue (taveloMedicine), the stock history
// (taveloStock) and a wholesaler's customer pharmacies (taveloPharmacy).
#pragma once

#include <string>

#include "model/UnitTaveloType.h"

namespace tavelo {

// SQL Server: one insert-or-update batch. MySQL: the statement of
// erp.prepareStep: "1" existence query, "101" update, "201" insert.
std::string MedicineAllowSql(TTaveloErp erp, TTaveloMedicine medicine);
std::string MedicineUploadedSql(TTaveloErp erp, TTaveloMedicine medicine);
std::string MedicineLogQuerySql(TTaveloErp erp, TTaveloMedicine filter);

std::string StockLogInsertSql(TTaveloErp erp, TTaveloStock stock);
std::string StockLogQuerySql(TTaveloErp erp, TTaveloStock filter);

// SQL Server only: business mode never runs on MySQL.
std::string PharmacyAllowSql(TTaveloErp erp, TTaveloPharmacy pharmacy);
std::string PharmacyUploadedSql(TTaveloErp erp, TTaveloPharmacy pharmacy);
std::string PharmacyLogQuerySql(TTaveloErp erp, TTaveloPharmacy filter);

}  // namespace tavelo
