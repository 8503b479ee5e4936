// The contract every ERP adapter keeps: eighteen operations, each a pure
// text builder. An adapter fills the operations it offers; an empty slot
// means the empty text (nothing to run).
#pragma once

#include <string>

#include "model/UnitTaveloType.h"


// Fills the sixteen operations every full adapter offers (all but the two
// pharmacy ones) from the functions of the same names in the calling scope.
#define TAVELO_ADAPTER_OPERATIONS(a) \
  (a).PrepareSql = PrepareSql; \
  (a).MarkBeforeStartSql = MarkBeforeStartSql; \
  (a).MedicineQuerySql = MedicineQuerySql; \
  (a).StockQuerySql = StockQuerySql; \
  (a).StockInMarkSql = StockInMarkSql; \
  (a).StockInHeaderSql = StockInHeaderSql; \
  (a).StockInItemSql = StockInItemSql; \
  (a).StockOutMarkSql = StockOutMarkSql; \
  (a).StockOutHeaderSql = StockOutHeaderSql; \
  (a).StockOutItemSql = StockOutItemSql; \
  (a).SaleOrderMarkSql = SaleOrderMarkSql; \
  (a).SaleOrderHeaderSql = SaleOrderHeaderSql; \
  (a).SaleOrderItemSql = SaleOrderItemSql; \
  (a).SaleOrderReturnedMarkSql = SaleOrderReturnedMarkSql; \
  (a).SaleOrderReturnedHeaderSql = SaleOrderReturnedHeaderSql; \
  (a).SaleOrderReturnedItemSql = SaleOrderReturnedItemSql;

namespace tavelo {

struct ErpAdapter {
  // prepareStep is read by the MySQL adapter only; variant by the teenySoft
  // and seaFly adapters only.
  std::string (*PrepareSql)(const std::string& prepareStep) = nullptr;
  std::string (*MarkBeforeStartSql)(const std::string& startDate, const std::string& prepareStep) = nullptr;
  std::string (*MedicineQuerySql)(TTaveloMedicine filter, int variant) = nullptr;
  std::string (*StockQuerySql)(TTaveloStock filter, int variant) = nullptr;
  std::string (*PharmacyMarkSql)(TTaveloPharmacy pharmacy) = nullptr;
  std::string (*PharmacyQuerySql)(TTaveloPharmacy filter) = nullptr;
  std::string (*StockInMarkSql)(TTaveloStockIn document) = nullptr;
  std::string (*StockInHeaderSql)(TTaveloStockIn filter) = nullptr;
  std::string (*StockInItemSql)(TTaveloStockIn document, int variant) = nullptr;
  std::string (*StockOutMarkSql)(TTaveloStockOut document) = nullptr;
  std::string (*StockOutHeaderSql)(TTaveloStockOut filter) = nullptr;
  std::string (*StockOutItemSql)(TTaveloStockOut document, int variant) = nullptr;
  std::string (*SaleOrderMarkSql)(TTaveloSaleOrder document) = nullptr;
  std::string (*SaleOrderHeaderSql)(TTaveloSaleOrder filter) = nullptr;
  std::string (*SaleOrderItemSql)(TTaveloSaleOrder document, int variant) = nullptr;
  std::string (*SaleOrderReturnedMarkSql)(TTaveloSaleOrderReturned document) = nullptr;
  std::string (*SaleOrderReturnedHeaderSql)(TTaveloSaleOrderReturned filter) = nullptr;
  std::string (*SaleOrderReturnedItemSql)(TTaveloSaleOrderReturned document, int variant) = nullptr;
};

// The adapter of an ERP kind and the variant the kind passes; a null
// adapter for ordinals without one (0, 1, anything above 14).
struct AdapterChoice {
  const ErpAdapter* adapter = nullptr;
  int variant = 0;
};
AdapterChoice AdapterForOrdinal(int ordinal);

}  // namespace tavelo
