/*
 * Routes each product-specific request to the adapter that AdapterForOrdinal picks for
 * erp.ordinal, and calls one of its operations through a pointer to member. Call forwards the
 * given arguments unchanged. CallWithVariant moves the record in and adds the choice's variant as
 * the last argument. A missing adapter or an unset operation yields the empty text, and the
 * pharmacy requests first require the business ordinal.
 */
#include "store/Dispatch.h"

#include <utility>

#include "erp/ErpAdapter.h"

namespace tavelo {

namespace {

// Calls the adapter's operation when the kind has an adapter offering it.
template <class Op, class... Args>
std::string Call(const TTaveloErp& erp, Op ErpAdapter::*op, Args&&... args) {
  const AdapterChoice choice = AdapterForOrdinal(erp.ordinal);
  // The member is tested as well as the adapter, so an adapter may leave an operation unset;
  // requests for it then give the empty text rather than a call.
  if (!choice.adapter || !(choice.adapter->*op)) return {};
  return (choice.adapter->*op)(std::forward<Args>(args)...);
}

// Operations that take the kind's variant as their last argument.
template <class Op, class Record>
std::string CallWithVariant(const TTaveloErp& erp, Op ErpAdapter::*op, Record record) {
  const AdapterChoice choice = AdapterForOrdinal(erp.ordinal);
  if (!choice.adapter || !(choice.adapter->*op)) return {};
  // The variant comes from the same choice that supplied the adapter, so both come from one lookup
  // of the ordinal.
  return (choice.adapter->*op)(std::move(record), choice.variant);
}

}  // namespace

// erp.prepareStep is the only argument, so the statement returned depends on the step held in the
// record at the time of the call.
std::string PrepareSourceSql(TTaveloErp erp) { return Call(erp, &ErpAdapter::PrepareSql, erp.prepareStep); }

std::string MarkBeforeStartSourceSql(TTaveloErp erp, std::string startDate) {
  return Call(erp, &ErpAdapter::MarkBeforeStartSql, startDate, erp.prepareStep);
}

std::string MedicineSourceSql(TTaveloErp erp, TTaveloMedicine filter) {
  // Item requests and the medicine and stock requests pass the variant. The header and mark
  // requests of each document kind do not.
  return CallWithVariant(erp, &ErpAdapter::MedicineQuerySql, std::move(filter));
}

std::string StockSourceSql(TTaveloErp erp, TTaveloStock filter) {
  return CallWithVariant(erp, &ErpAdapter::StockQuerySql, std::move(filter));
}

// Customer pharmacies exist only in the wholesale edition.
std::string PharmacyMarkSourceSql(TTaveloErp erp, TTaveloPharmacy pharmacy) {
  // The ordinal is checked before any adapter lookup, so another kind gets the empty text even
  // when its adapter offers this operation.
  if (erp.ordinal != kBusinessOrdinal) return {};
  return Call(erp, &ErpAdapter::PharmacyMarkSql, std::move(pharmacy));
}

std::string PharmacySourceSql(TTaveloErp erp, TTaveloPharmacy filter) {
  if (erp.ordinal != kBusinessOrdinal) return {};
  return Call(erp, &ErpAdapter::PharmacyQuerySql, std::move(filter));
}

std::string StockInHeaderSourceSql(TTaveloErp erp, TTaveloStockIn filter) {
  return Call(erp, &ErpAdapter::StockInHeaderSql, std::move(filter));
}
std::string StockInItemSourceSql(TTaveloErp erp, TTaveloStockIn document) {
  return CallWithVariant(erp, &ErpAdapter::StockInItemSql, std::move(document));
}
std::string StockInMarkSourceSql(TTaveloErp erp, TTaveloStockIn document) {
  return Call(erp, &ErpAdapter::StockInMarkSql, std::move(document));
}

std::string StockOutHeaderSourceSql(TTaveloErp erp, TTaveloStockOut filter) {
  return Call(erp, &ErpAdapter::StockOutHeaderSql, std::move(filter));
}
std::string StockOutItemSourceSql(TTaveloErp erp, TTaveloStockOut document) {
  return CallWithVariant(erp, &ErpAdapter::StockOutItemSql, std::move(document));
}
std::string StockOutMarkSourceSql(TTaveloErp erp, TTaveloStockOut document) {
  return Call(erp, &ErpAdapter::StockOutMarkSql, std::move(document));
}

std::string SaleOrderHeaderSourceSql(TTaveloErp erp, TTaveloSaleOrder filter) {
  return Call(erp, &ErpAdapter::SaleOrderHeaderSql, std::move(filter));
}
std::string SaleOrderItemSourceSql(TTaveloErp erp, TTaveloSaleOrder document) {
  return CallWithVariant(erp, &ErpAdapter::SaleOrderItemSql, std::move(document));
}
std::string SaleOrderMarkSourceSql(TTaveloErp erp, TTaveloSaleOrder document) {
  return Call(erp, &ErpAdapter::SaleOrderMarkSql, std::move(document));
}

std::string SaleOrderReturnedHeaderSourceSql(TTaveloErp erp, TTaveloSaleOrderReturned filter) {
  return Call(erp, &ErpAdapter::SaleOrderReturnedHeaderSql, std::move(filter));
}
std::string SaleOrderReturnedItemSourceSql(TTaveloErp erp, TTaveloSaleOrderReturned document) {
  return CallWithVariant(erp, &ErpAdapter::SaleOrderReturnedItemSql, std::move(document));
}
std::string SaleOrderReturnedMarkSourceSql(TTaveloErp erp, TTaveloSaleOrderReturned document) {
  return Call(erp, &ErpAdapter::SaleOrderReturnedMarkSql, std::move(document));
}

}  // namespace tavelo
