// The log store: the eight tavelo tables and the MySQL column-work
// procedure. Every statement creates only what is missing, so the
// preparation can run again at any time. taveloMedicine and taveloPharmacy
// come with an index on their code; MySQL tables are utf8mb4.
#pragma once

#include <string>

#include "model/UnitTaveloType.h"

namespace tavelo {

std::string ConfigTableSql(TTaveloErp erp);
std::string MedicineTableSql(TTaveloErp erp);
std::string StockTableSql(TTaveloErp erp);
std::string StockInTableSql(TTaveloErp erp);
std::string StockOutTableSql(TTaveloErp erp);
std::string SaleOrderTableSql(TTaveloErp erp);
std::string SaleOrderReturnedTableSql(TTaveloErp erp);
std::string PharmacyTableSql(TTaveloErp erp);

// MySQL only (empty for SQL Server): Pro_Temp_ColumnWork(TableName,
// ColumnName, CType, SqlStr) adds (1), modifies (2), changes (3) or drops (4)
// a column when that makes sense for the column's presence.
std::string ColumnWorkProcedureSql(TTaveloErp erp);
// A row when the procedure exists already (MySQL only).
std::string ColumnWorkProcedureExistsSql(TTaveloErp erp);

}  // namespace tavelo
