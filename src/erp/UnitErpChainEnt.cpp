/*
 * Builds the SQL Server statements for the chainEnt adapter. Receipts come from PchCheckIn and
 * returns to the supplier from PchReceive. Sales and returns both come from Retail and are told
 * apart by inOutKind. Goods come from Goodses and stock from BatchPartStock. Headers are read once
 * transfer is 1 and taveloFlag is unset. Line queries join the goods table to convert second-unit
 * lines, and they negate return lines through a sign prefix. Adapter returns one instance that
 * Make builds once.
 */
#include "erp/UnitErpChainEnt.h"

#include "erp/Shapes.h"

namespace tavelo::UnitErpChainEnt {

namespace {

using namespace tavelo::erp;

// The step argument is ignored.
std::string PrepareSql(const std::string&) { return PrepareBlocks({"PchCheckIn", "PchReceive", "Retail"}); }

std::string MarkBeforeStartSql(const std::string& startDate, const std::string&) {
  // All three tables are retired by FDate with no extra condition list.
  return RetireBlocks({{"PchCheckIn", {}, "FDate"}, {"PchReceive", {}, "FDate"}, {"Retail", {}, "FDate"}}, startDate);
}

std::string MedicineQuerySql(TTaveloMedicine f, int) {
  FilterClause filters;
  filters.Exact(" and a.[GoodsId]=", f.medicineCode);
  filters.LikeAny({" and (a.[Name] like ", "      or a.[Pym] like ", "      or a.[Alias] like "}, f.medicineName);
  filters.Like(" and a.[MakerName] like ", f.manufacturer);
  AddMedicineFlagFilters(filters, f.allowFlag, f.uploadFlag, f.uploadBill);
  // The name falls back to Alias when Name is null. The common name prefers Alias unless it is
  // null or empty: an Alias of '' gives Name.
  return SelectSql(MedicineColumns("a.[GoodsId]", "isnull(a.[Name],a.[Alias])",
                                   "(case isnull(a.[Alias],'') when '' then a.[Name] else a.[Alias] end)",
                                   "a.[specs]", "a.[MakerName]", "a.[unit1]"),
                   {"from [Goodses] a with(nolock) left join taveloMedicine b with(nolock) on "
                    "b.medicineCode=a.[GoodsId]"},
                   "where 1=1 ", filters, "", "order by a.[GoodsId] ");
}

std::string StockQuerySql(TTaveloStock f, int) {
  // GoodsId in BatchPartStock matches medicineCode directly, so no goods join is needed.
  return SelectSql(StockColumns("sum(a.qty)"),
                   {"from [BatchPartStock] a with(nolock) inner join taveloMedicine b with(nolock) on "
                    "b.medicineCode=a.[GoodsId]"},
                   "where b.allowFlag=1 ", StockFilters(f.medicineCode, f.medicineName, f.manufacturer),
                   kStockGroupBy, kStockOrderBy);
}

// Documents are read once the ERP has set transfer to 1. Return amounts stay
// as stored (positive) in the headers; return lines are negated.
std::string StockHeader(const char* idName, const char* from, const char* where) {
  // The same amount column fills the order and pay amounts, with a zero coupon.
  return HeaderSql(0,
                   StockHeaderColumns(idName, "0", "a.[billno]", DateText("a.[fdate]"), "a.[amount]", "0",
                                      "a.[amount]"),
                   {from}, where, "order by a.[billno]");
}

std::string RetailHeader(const char* idName, const char* where) {
  erp::SaleHeader h;
  h.idName = idName;
  h.sourceOrderCode = "a.[billno]";
  h.orderTime = DateText("a.[fdate]");
  h.orderAmount = "a.[amount]";
  h.couponAmount = "0";
  h.payAmount = "a.[amount]";
  h.patientMobile = "isnull(b.[custLinkInfo], '')";
  h.patientName = "isnull(b.[custName], '')";
  h.patientSex = SexCode("b.[Custsex]");
  h.patientAge = "(case when b.[CustAge] is null then '' else b.[custAge] end)";
  // Buyer data comes from RecipeReg through the retail row's PBillNo. Rows without a registration
  // still appear, with empty buyer fields.
  return HeaderSql(0, SaleHeaderColumns(h),
                   {"[Retail] a with(nolock) left join [RecipeReg] b with(nolock) on b.[BillNo]=a.[PBillNo]"}, where,
                   "order by a.[billno]");
}

// A line entered in the goods' second unit is converted with Conv.
constexpr const char* kQuantity = "(case when b.Unit=d.Unit2 then b.[Qty]/d.Conv else b.Qty end)";

// Lines need goods that are both allowed and flagged for upload. The goodses join supplies Unit2
// and Conv for the conversion expressions.
std::string Items(const char* lineTable, const ItemLine& line, const std::string& key) {
  return ItemSql(ItemColumns(line),
                 {lineTable, "inner join taveloMedicine c with(nolock) on c.medicineCode=b.[GoodsId]",
                  "inner join goodses d with(nolock) on d.[goodsid]=b.[goodsId]"},
                 " where b.[billNo] = '", key, "' and c.allowFlag=1 and c.uploadFlag=1 ", " order by b.itemNo ");
}

// sign "" for receipts and sales, "-1*" for returns.
std::string PurchaseItems(const char* lineTable, const char* sign, const std::string& key) {
  ItemLine line;
  line.itemNo = "b.itemNo";
  line.quantity = std::string(sign) + kQuantity;
  // A second-unit line's untaxed price is scaled up by Conv. For example, UnTaxPrice 0.5 with Conv
  // 10 gives 5, and other lines use price as stored.
  line.unitPrice = "(case when b.Unit=d.Unit2 then b.[UnTaxPrice]*d.[Conv] else b.price end)";
  // The sign is pasted in front of the whole expression, so "-1*" gives "-1*b.Amount".
  line.totalPrice = std::string(sign) + "b.Amount";
  line.batchNumber = "b.[batchno]";
  line.productionDate = OptionalDate("b.[prodDate]");
  line.expiringDate = OptionalDate("b.[validDate]");
  return Items(lineTable, line, key);
}

std::string RetailItems(const char* sign, const std::string& key) {
  ItemLine line;
  line.itemNo = "b.itemNo";
  line.quantity = std::string(sign) + kQuantity;
  // The quantity is divided by Conv and the price multiplied by Conv, which keeps quantity times
  // price equal to the stored Amount.
  line.unitPrice = "(case when b.Unit=d.Unit2 then b.[price]*d.[Conv] else b.price end)";
  line.totalPrice = std::string(sign) + "b.Amount";
  line.batchNumber = "b.[batchno]";
  line.expiringDate = OptionalDate("b.[validDate]");
  return Items("[RetailDtl] b with(nolock)", line, key);
}

std::string StockInMarkSql(TTaveloStockIn d) {
  return MarkSql("PchCheckIn", d.uploadFlag, "   and billNo = '", d.sourceOrderCode);
}
std::string StockInHeaderSql(TTaveloStockIn) {
  return StockHeader("stockInId", "[PchCheckIn] a with(nolock)", "isnull(a.[taveloFlag],0)=0 and a.[transfer]=1");
}
std::string StockInItemSql(TTaveloStockIn d, int) {
  // Receipt lines keep their stored signs.
  return PurchaseItems("[PchCheckInDtl] b with(nolock)", "", d.sourceOrderCode);
}

std::string StockOutMarkSql(TTaveloStockOut d) {
  // Only PchReceive rows with inOutKind 58 are read as stock-out, so the mark carries the same
  // test.
  return MarkSql("PchReceive", d.uploadFlag, "   and [inOutKind]=58 and billNo = '", d.sourceOrderCode);
}
std::string StockOutHeaderSql(TTaveloStockOut) {
  return StockHeader("stockOutId", "[PchReceive] a with(nolock)",
                     "isnull(a.[taveloFlag],0)=0 and a.[inOutKind]=58 and a.[transfer]=1");
}
std::string StockOutItemSql(TTaveloStockOut d, int) {
  // Return-to-supplier lines are negated.
  return PurchaseItems("[PchReceiveDtl] b with(nolock)", "-1*", d.sourceOrderCode);
}

std::string SaleOrderMarkSql(TTaveloSaleOrder d) {
  return MarkSql("Retail", d.uploadFlag, "   and inOutKind=60 and billNo = '", d.sourceOrderCode);
}
std::string SaleOrderHeaderSql(TTaveloSaleOrder) {
  // inOutKind 60 picks the Retail rows read as sales, and 10 picks those read as returns, below.
  return RetailHeader("saleOrderId", "isnull(a.[taveloFlag],0)=0 and a.[inOutKind]=60 and a.[transfer]=1");
}
std::string SaleOrderItemSql(TTaveloSaleOrder d, int) { return RetailItems("", d.sourceOrderCode); }

std::string SaleOrderReturnedMarkSql(TTaveloSaleOrderReturned d) {
  return MarkSql("Retail", d.uploadFlag, "   and inOutKind=10 and billNo = '", d.sourceOrderCode);
}
std::string SaleOrderReturnedHeaderSql(TTaveloSaleOrderReturned) {
  return RetailHeader("saleOrderReturnedId", "isnull(a.[taveloFlag],0)=0 and a.[inOutKind]=10 and a.[transfer]=1");
}
std::string SaleOrderReturnedItemSql(TTaveloSaleOrderReturned d, int) { return RetailItems("-1*", d.sourceOrderCode); }

ErpAdapter Make() {
  ErpAdapter a;
  TAVELO_ADAPTER_OPERATIONS(a);
  return a;
}

}  // namespace

const ErpAdapter& Adapter() {
  // Built on the first call and shared for the rest of the program.
  static const ErpAdapter adapter = Make();
  return adapter;
}

}  // namespace tavelo::UnitErpChainEnt
