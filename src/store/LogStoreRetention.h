// The optional retention of the stock history (KEEPSTOCKHISTORYDAYS): old
// stock figures are deleted a small batch at a time. Document logs have no
// such statement: they prove what was sent.
#pragma once

#include <string>

#include "model/UnitTaveloType.h"

namespace tavelo {

// Deletes at most `rows` rows of taveloStock uploaded more than keepDays
// days before the server's time (rows without an upload time stay). Empty
// when keepDays or rows is not positive. SQL Server 2000 has no TOP in a
// DELETE, hence the ids from a sub-query there.
std::string StockHistoryDeleteSql(TTaveloErp erp, int keepDays, int rows);

}  // namespace tavelo
