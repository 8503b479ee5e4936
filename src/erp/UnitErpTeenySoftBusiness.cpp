/*
 * Builds the SQL text for the business edition of teenySoft. It codes goods by product_id and,
 * unlike the retail edition, also queries and marks customers from the clients table. Sales are
 * customer documents: their headers join taveloPharmacy and return only customers with allowFlag
 * 1, carrying the customer's code and name in place of member details. Headers expose
 * billnumber-billId as the source order code, and every Mark operation finds its document by that
 * same text, so the sourceOrderCode a header returned has to come back unchanged. Make sets the
 * two pharmacy operations after the shared ones.
 */
#include "erp/UnitErpTeenySoftBusiness.h"

#include "erp/Shapes.h"

namespace tavelo::UnitErpTeenySoftBusiness {

namespace {

using namespace tavelo::erp;

// The requested name is ignored; both the clients and billidx tables are prepared.
std::string PrepareSql(const std::string&) { return PrepareBlocks({"clients", "billidx"}); }

// Passes RetireBlocks billTypes 10 to 13, 20 and 21 on billidx, with billdate as the date column
// and startDate.
std::string MarkBeforeStartSql(const std::string& startDate, const std::string&) {
  return RetireBlocks({{"billidx",
                        {"billType=10", "billType=11", "billType=12", "billType=13", "billType=20", "billType=21"},
                        "billdate"}},
                      startDate);
}

// Goods are coded by the numeric product_id; every state is listed and shown
// after the serial number.
std::string MedicineQuerySql(TTaveloMedicine f, int) {
  FilterClause filters;
  // product_id is numeric, so it is cast to text to match medicineCode exactly.
  filters.Exact(" and cast(a.[product_id] as varchar(100))=", f.medicineCode);
  filters.LikeAny({" and (a.[Name] like ", "      or a.[pinyin] like ", "      or a.[alias] like "}, f.medicineName);
  filters.Like(" and a.[Factory] like ", f.manufacturer);
  AddMedicineFlagFilters(filters, f.allowFlag, f.uploadFlag, f.uploadBill);
  // Goods with rowIndex 0 are skipped, but deleted goods stay in the list and show their state
  // after the serial number.
  return SelectSql(
      MedicineColumns("a.[product_id]", "a.[Name]", "a.[alias]", "a.[standard]", "a.[Factory]", "c.[name]",
                      "a.serial_number+(case a.deleted when 0 then '' when 1 then ' 删除' when 2 then ' 停购' "
                      "when 3 then ' 停售' when 4 then ' 停用' else ' 不明确' end)"),
      {"from [products] a with(nolock) inner join [unit] c with(nolock) on c.[unit_id]=a.[unit1_id]",
       "left join taveloMedicine b with(nolock) on b.medicineCode=cast(a.[product_id] as varchar(100))"},
      "where a.rowIndex<>0 ", filters, "", "order by a.[product_id] ");
}

std::string StockQuerySql(TTaveloStock f, int) {
  // Counts only goods with allowFlag=1. Quantities of the matching storehouse rows are summed per
  // kStockGroupBy group.
  return SelectSql(StockColumns("sum(a.quantity)"),
                   {"from [storehouse] a with(nolock) inner join taveloMedicine b with(nolock) on "
                    "b.medicineCode=cast(a.[p_id] as varchar(100))"},
                   "where b.allowFlag=1 ", StockFilters(f.medicineCode, f.medicineName, f.manufacturer),
                   kStockGroupBy, kStockOrderBy);
}

// Always stores 1: a customer is marked each time it is uploaded.
std::string PharmacyMarkSql(TTaveloPharmacy p) {
  // Q quotes the code for SQL Server, and client_id is compared as text. taveloTime records the
  // server time of the mark.
  return " update [clients] set taveloFlag=1, taveloTime=getdate() where cast([client_id] as varchar(100))= " +
         Q(p.pharmacyCode, Dialect::MsSql);
}

std::string PharmacyQuerySql(TTaveloPharmacy f) {
  FilterClause filters;
  filters.Exact(" and cast(a.[client_id] as varchar(100))=", f.pharmacyCode);
  filters.LikeAny({" and (a.[Name] like ", "      or a.[alias] like "}, f.pharmacyName);
  filters.Like(" and a.[address] like ", f.pharmacyAddress);
  // uploadFlag is matched against the clients row's taveloFlag, which PharmacyMarkSql sets.
  // allowFlag is read from taveloPharmacy instead, and both treat null as 0.
  filters.Exact(" and isnull(a.[taveloFlag],0) = ", f.uploadFlag);
  filters.Exact(" and isnull(b.[allowFlag],0) = ", f.allowFlag);
  // pharmacyId is always 0. The address falls back to addressZC only when address is null, not
  // when it is empty. The left join keeps clients that are absent from taveloPharmacy and reports
  // them with allowFlag and uploadFlag 0. Clients with deleted=1 are skipped.
  return SelectSql(
      {
          {"0", "pharmacyId"},
          {"a.[client_id]", "pharmacyCode"},
          {"a.[Name]", "pharmacyName"},
          {"isnull(a.[address], a.[addressZC])", "pharmacyAddress"},
          {"isnull(b.allowFlag, 0)", "allowFlag"},
          {"b.allowTime", "allowTime"},
          {"isnull(b.uploadFlag,0)", "uploadFlag"},
          {"b.uploadTime", "uploadTime"},
          {"b.uploadNote", "uploadNote"},
      },
      {"from [clients] a with(nolock) left join taveloPharmacy b with(nolock) on "
       "b.pharmacyCode=cast(a.[client_id] as varchar(100))"},
      "where deleted<>1 ", filters, "", "order by a.[client_id] ");
}

// Joins number and id with '-': for example, billnumber 'W12' and billId 340 give 'W12-340'.
// kMarkKey rebuilds the same text on the marking side.
const char* kSourceOrderCode = "a.[billnumber]+'-'+cast(a.billId as varchar(100))";
const char* kNew = "isnull(a.[taveloFlag],0)=0 and ";

std::string BillHeader(int topCount, const char* idName, const std::string& type) {
  // The amounts match CustomerHeader's: ysmoney is the order amount, ysmoney-ssmoney the coupon
  // amount and ssmoney the amount paid.
  return HeaderSql(topCount,
                   StockHeaderColumns(idName, "a.[billId]", kSourceOrderCode, DateText("a.[billdate]"), "a.ysmoney",
                                      "a.ysmoney-a.ssmoney", "a.ssmoney"),
                   {"[billidx] a with(nolock)"}, kNew + type, "order by a.[billnumber]");
}

// Sales are read only for customers allowed in the pharmacy log, whose code
// and name they carry.
std::string CustomerHeader(int topCount, const char* idName, const std::string& type) {
  erp::SaleHeader h;
  h.idName = idName;
  h.id = "a.[billId]";
  h.sourceOrderCode = kSourceOrderCode;
  h.pharmacyCode = "c.pharmacyCode";
  h.pharmacyName = "c.pharmacyName";
  h.orderTime = DateText("a.[billdate]");
  h.orderAmount = "a.ysmoney";
  h.couponAmount = "a.ysmoney-a.ssmoney";
  h.payAmount = "a.ssmoney";
  // std::string(kNew) is needed because two character pointers cannot be added. The inner join
  // drops sales to customers missing from taveloPharmacy, and allowFlag=1 drops those not allowed.
  return HeaderSql(topCount, SaleHeaderColumns(h),
                   {"[billidx] a with(nolock)",
                    "inner join [taveloPharmacy] c with(nolock) on c.pharmacyCode=cast(a.c_id as varchar(100))"},
                   std::string(kNew) + "c.allowFlag=1 and " + type, "order by a.[billnumber]");
}

// Lines by the header id; the stored sign follows the stock movement.
std::string BillItems(const char* quantity, const char* total, const std::string& billId) {
  ItemLine line;
  line.itemNo = "b.order_id";
  line.quantity = quantity;
  line.unitPrice = "b.[price]";
  line.totalPrice = total;
  line.batchNumber = "b.[batchno]";
  line.productionDate = OptionalDate("b.[makedate]");
  line.expiringDate = OptionalDate("b.[validdate]");
  // Only lines for allowed goods are returned. The line's sign handling is left to the quantity
  // and total expressions passed in by the caller.
  return ItemSql(ItemColumns(line),
                 {"[productDetail] b with(nolock) inner join taveloMedicine c with(nolock) on "
                  "c.medicineCode=cast(b.p_id as varchar(100))"},
                 " where b.[billId] = '", billId, "' and c.allowFlag=1 ", " order by b.order_id ");
}

// Marks select the document by its number and id, as the header built them.
const char* kMarkKey = "    and billnumber+'-'+cast(billid as varchar(100)) = '";

// Matches d.sourceOrderCode, for example 'W12-340', against billnumber+'-'+billid. The document's
// own id field is not used when marking.
std::string StockInMarkSql(TTaveloStockIn d) { return MarkSql("billidx", d.uploadFlag, kMarkKey, d.sourceOrderCode); }
std::string StockInHeaderSql(TTaveloStockIn f) {
  // Stock-in covers type 20 with balanceMode 1, and type 21 with balanceMode -1. Stock-out below
  // takes the mirror of this.
  return BillHeader(f.topCount, "stockInId",
                    "( (a.[billType]=20 and a.[balanceMode]=1) or (a.[billType]=21 and a.[balanceMode]=-1) )");
}
std::string StockInItemSql(TTaveloStockIn d, int) { return BillItems("b.[quantity]", "b.[total]", d.stockInId); }

std::string StockOutMarkSql(TTaveloStockOut d) {
  return MarkSql("billidx", d.uploadFlag, kMarkKey, d.sourceOrderCode);
}
std::string StockOutHeaderSql(TTaveloStockOut) {
  return BillHeader(0, "stockOutId",
                    "( (a.[billType]=21 and a.balanceMode=1) or (a.billType=20 and a.balanceMode=-1) )");
}
std::string StockOutItemSql(TTaveloStockOut d, int) {
  // Outgoing lines are stored negative, so both quantity and total are negated.
  return BillItems("-1*b.[quantity]", "-1*b.[total]", d.stockOutId);
}

std::string SaleOrderMarkSql(TTaveloSaleOrder d) {
  return MarkSql("billidx", d.uploadFlag, kMarkKey, d.sourceOrderCode);
}
std::string SaleOrderHeaderSql(TTaveloSaleOrder f) {
  // Sales cover type 10 with balanceMode 1, and type 11 with balanceMode -1. Returns below swap
  // the two types.
  return CustomerHeader(f.topCount, "saleOrderId",
                        "( (a.[billType]=10 and a.balanceMode=1) or (a.billType=11 and a.balanceMode=-1) )");
}
std::string SaleOrderItemSql(TTaveloSaleOrder d, int) {
  // Quantity is taken as abs while the total is negated. A line stored with quantity -2 and total
  // -30 therefore reports 2 and 30.
  return BillItems("abs(b.[quantity])", "-1*b.[total]", d.saleOrderId);
}

std::string SaleOrderReturnedMarkSql(TTaveloSaleOrderReturned d) {
  return MarkSql("billidx", d.uploadFlag, kMarkKey, d.sourceOrderCode);
}
std::string SaleOrderReturnedHeaderSql(TTaveloSaleOrderReturned) {
  return CustomerHeader(0, "saleOrderReturnedId",
                        "( (a.[billType]=11 and a.balanceMode=1) or (a.billType=10 and a.balanceMode=-1) )");
}
std::string SaleOrderReturnedItemSql(TTaveloSaleOrderReturned d, int) {
  // Return lines bring stock back, so they are reported as stored.
  return BillItems("b.[quantity]", "b.[total]", d.saleOrderReturnedId);
}

ErpAdapter Make() {
  ErpAdapter a;
  TAVELO_ADAPTER_OPERATIONS(a);
  // After TAVELO_ADAPTER_OPERATIONS, these two assignments add the customer operations that only
  // this file defines.
  a.PharmacyMarkSql = PharmacyMarkSql;
  a.PharmacyQuerySql = PharmacyQuerySql;
  return a;
}

}  // namespace

const ErpAdapter& Adapter() {
  // Made once on the first call and shared afterwards. The function-local static is initialized a
  // single time, even under concurrent first calls.
  static const ErpAdapter adapter = Make();
  return adapter;
}

}  // namespace tavelo::UnitErpTeenySoftBusiness
