/*
 * Builds the query texts for a schema whose purchases sit in JH and whose retail sales sit in LS,
 * and fills a shared adapter with them once. Stock-in and stock-out documents both come from JH
 * and differ only by the LX value in their header filter and mark. Sales and returns both come
 * from LS and are split by the sign of ZSL. Header queries pick documents whose taveloFlag is null
 * or 0, and each item query is keyed by the header's sourceOrderCode alone.
 */
#include "erp/UnitErpXtd.h"

#include "erp/JhLsSchema.h"
#include "erp/Shapes.h"

namespace tavelo::UnitErpXtd {

namespace {

using namespace tavelo::erp;
using namespace tavelo::erp::jhls;

std::string PrepareSql(const std::string&) { return PrepareBlocks({"JH", "LS"}); }

std::string MarkBeforeStartSql(const std::string& startDate, const std::string&) {
  // Before startDate, JH blocks are limited to the two LX values that the stock-in and stock-out
  // headers use, and LS blocks take no extra condition. Both are dated by RQ.
  return RetireBlocks({{"JH", {"LX='进货'", "LX='退货'"}, "RQ"}, {"LS", {}, "RQ"}}, startDate);
}

std::string MedicineQuerySql(TTaveloMedicine f, int) {
  FilterClause filters;
  filters.Exact(" and a.SPBH=", f.medicineCode);
  filters.LikeAny({" and (a.SPMC like ", "      or a.TYMC like "}, f.medicineName);
  filters.Like(" and a.CJ like ", f.manufacturer);
  AddMedicineFlagFilters(filters, f.allowFlag, f.uploadFlag, f.uploadBill);
  return SelectSql(MedicineColumns("a.[SPBH]", "a.[SPMC]", "a.[TYMC]", "a.[GG]", "a.[CJ]", "a.[DW]"),
                   {"from [sp] a with(nolock) left join taveloMedicine b with(nolock) on b.medicineCode=a.SPBH"},
                   "where 1=1 ", filters, "", "order by a.[SPBH] ");
}

// Only goods flagged for documents (uploadBill) and allowed are stocked.
std::string StockQuerySql(TTaveloStock f, int) {
  // KCPCH batch rows reach the local record through SP, first by SPID and then by SPBH, and PCSL
  // is summed per group.
  return SelectSql(StockColumns("sum(a.[PCSL])"),
                   {"from [KCPCH] a with(nolock) inner join [SP] c with(nolock) on c.[SPID]=a.[SPID]",
                    "inner join taveloMedicine b with(nolock) on b.medicineCode=c.[SPBH]"},
                   "where b.uploadBill=1  and b.allowFlag=1 ",
                   StockFilters(f.medicineCode, f.medicineName, f.manufacturer), kStockGroupBy, kStockOrderBy);
}

std::string StockInMarkSql(TTaveloStockIn d) {
  // This mark differs from the stock-out mark only by its LX value, so both must keep matching
  // their header filters below.
  return MarkSql("JH", d.uploadFlag, "    and LX='进货' and [JHDH] = '", d.sourceOrderCode);
}
std::string StockInHeaderSql(TTaveloStockIn) {
  return PurchaseHeader("stockInId", "isnull(a.[taveloFlag],0)=0 and a.[LX]='进货' and a.[isSH]=1");
}
std::string StockInItemSql(TTaveloStockIn d, int) { return PurchaseItems(d.sourceOrderCode); }

std::string StockOutMarkSql(TTaveloStockOut d) {
  return MarkSql("JH", d.uploadFlag, "    and LX='退货' and [JHDH] = '", d.sourceOrderCode);
}
std::string StockOutHeaderSql(TTaveloStockOut) {
  return PurchaseHeader("stockOutId", "isnull(a.[taveloFlag],0)=0 and a.[LX]='退货' and a.[isSH]=1");
}
std::string StockOutItemSql(TTaveloStockOut d, int) { return PurchaseItems(d.sourceOrderCode); }

std::string SaleOrderMarkSql(TTaveloSaleOrder d) {
  return MarkSql("LS", d.uploadFlag, "    and [DH] = '", d.sourceOrderCode);
}
std::string SaleOrderHeaderSql(TTaveloSaleOrder) {
  // ZSL>=0 sends a document with a zero total to sales, never to returns, which take ZSL<0.
  return RetailHeader("saleOrderId", "isnull(a.[taveloFlag],0)=0 and a.[ZSL]>=0 and a.[complete]=1");
}
std::string SaleOrderItemSql(TTaveloSaleOrder d, int) { return RetailItems(d.sourceOrderCode); }

std::string SaleOrderReturnedMarkSql(TTaveloSaleOrderReturned d) {
  return MarkSql("LS", d.uploadFlag, "    and [DH] = '", d.sourceOrderCode);
}
std::string SaleOrderReturnedHeaderSql(TTaveloSaleOrderReturned) {
  return RetailHeader("saleOrderReturnedId", "isnull(a.[taveloFlag],0)=0 and a.[ZSL]<0 and a.[complete]=1");
}
std::string SaleOrderReturnedItemSql(TTaveloSaleOrderReturned d, int) { return RetailItems(d.sourceOrderCode); }

ErpAdapter Make() {
  ErpAdapter a;
  TAVELO_ADAPTER_OPERATIONS(a);
  return a;
}

}  // namespace

const ErpAdapter& Adapter() {
  static const ErpAdapter adapter = Make();
  return adapter;
}

}  // namespace tavelo::UnitErpXtd
