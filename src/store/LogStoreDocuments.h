// Log-store statements for the four document kinds: the insert of one
// uploaded line and the review query of each kind's log table.
#pragma once

#include <string>

#include "model/UnitTaveloType.h"

namespace tavelo {

std::string StockInLogInsertSql(TTaveloErp erp, TTaveloStockIn line);
std::string StockInLogQuerySql(TTaveloErp erp, TTaveloStockIn filter);
std::string StockOutLogInsertSql(TTaveloErp erp, TTaveloStockOut line);
std::string StockOutLogQuerySql(TTaveloErp erp, TTaveloStockOut filter);
std::string SaleOrderLogInsertSql(TTaveloErp erp, TTaveloSaleOrder line);
std::string SaleOrderLogQuerySql(TTaveloErp erp, TTaveloSaleOrder filter);
std::string SaleOrderReturnedLogInsertSql(TTaveloErp erp, TTaveloSaleOrderReturned line);
std::string SaleOrderReturnedLogQuerySql(TTaveloErp erp, TTaveloSaleOrderReturned filter);

}  // namespace tavelo
