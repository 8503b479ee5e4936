// Requests that depend on the ERP product, handed to the adapter of the
// configured ERP kind by its ordinal. Kinds without an adapter (0, 1, any
// ordinal above 14) give the empty text: nothing to run.
#pragma once

#include <string>

#include "model/UnitTaveloType.h"

namespace tavelo {

// The MySQL adapter reads erp.prepareStep for these two.
std::string PrepareSourceSql(TTaveloErp erp);
std::string MarkBeforeStartSourceSql(TTaveloErp erp, std::string startDate);

std::string MedicineSourceSql(TTaveloErp erp, TTaveloMedicine filter);
std::string StockSourceSql(TTaveloErp erp, TTaveloStock filter);

// Business mode only (ordinal 10).
std::string PharmacyMarkSourceSql(TTaveloErp erp, TTaveloPharmacy pharmacy);
std::string PharmacySourceSql(TTaveloErp erp, TTaveloPharmacy filter);

std::string StockInHeaderSourceSql(TTaveloErp erp, TTaveloStockIn filter);
std::string StockInItemSourceSql(TTaveloErp erp, TTaveloStockIn document);
std::string StockInMarkSourceSql(TTaveloErp erp, TTaveloStockIn document);
std::string StockOutHeaderSourceSql(TTaveloErp erp, TTaveloStockOut filter);
std::string StockOutItemSourceSql(TTaveloErp erp, TTaveloStockOut document);
std::string StockOutMarkSourceSql(TTaveloErp erp, TTaveloStockOut document);
std::string SaleOrderHeaderSourceSql(TTaveloErp erp, TTaveloSaleOrder filter);
std::string SaleOrderItemSourceSql(TTaveloErp erp, TTaveloSaleOrder document);
std::string SaleOrderMarkSourceSql(TTaveloErp erp, TTaveloSaleOrder document);
std::string SaleOrderReturnedHeaderSourceSql(TTaveloErp erp, TTaveloSaleOrderReturned filter);
std::string SaleOrderReturnedItemSourceSql(TTaveloErp erp, TTaveloSaleOrderReturned document);
std::string SaleOrderReturnedMarkSourceSql(TTaveloErp erp, TTaveloSaleOrderReturned document);

}  // namespace tavelo
