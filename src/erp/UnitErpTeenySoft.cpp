/*
 * Builds the SQL text for the teenySoft retail adapter, in two editions chosen by the variant
 * argument: 1 codes goods by the numeric product_id, and any other value codes them by class_id.
 * Goods, stock and document lines change their key column and joins with the variant, while
 * headers and marks read billidx the same way in both editions. Header queries return only
 * documents that are not yet flagged, and the Mark operations pass each document's billid and the
 * caller's uploadFlag to MarkSql. The sign strings handed to BillItems turn stored line values
 * into positive document quantities.
 */
#include "erp/UnitErpTeenySoft.h"

#include "erp/Shapes.h"

namespace tavelo::UnitErpTeenySoft {

namespace {

using namespace tavelo::erp;

// Any value other than 1, including an unknown one, selects the class_id edition.
bool ByProductId(int variant) { return variant == 1; }

std::string PrepareSql(const std::string&) { return PrepareBlocks({"clients", "billidx"}); }

// Passes RetireBlocks billTypes 10 to 13, 20 and 21 on billidx, with billdate as the date column
// and startDate; the second argument is unused.
std::string MarkBeforeStartSql(const std::string& startDate, const std::string&) {
  return RetireBlocks({{"billidx",
                        {"billType=10", "billType=11", "billType=12", "billType=13", "billType=20", "billType=21"},
                        "billdate"}},
                      startDate);
}

// The ERP's serial number followed by the state of the goods.
const char* kGoodsNote =
    "a.serial_number+(case a.deleted when 0 then '' when 1 then ' 删除' when 2 then ' 停购' when 3 then ' 停售' "
    "when 4 then ' 停用' else ' 不明确' end)";

std::string MedicineQuerySql(TTaveloMedicine f, int variant) {
  const bool byId = ByProductId(variant);
  FilterClause filters;
  // class_id is compared as stored, while product_id needs a cast to text. The same choice decides
  // the join to taveloMedicine, so medicineCode holds whichever key the edition uses.
  filters.Exact(byId ? " and cast(a.[product_id] as varchar(100))=" : " and a.[class_id]=", f.medicineCode);
  filters.LikeAny({" and (a.[Name] like ", "      or a.[pinyin] like ", "      or a.[alias] like "}, f.medicineName);
  filters.Like(" and a.[Factory] like ", f.manufacturer);
  AddMedicineFlagFilters(filters, f.allowFlag, f.uploadFlag, f.uploadBill);
  // Both editions skip rowIndex 0. The class_id edition also drops goods whose deleted state is
  // not 0.
  return SelectSql(
      MedicineColumns(byId ? "a.[product_id]" : "a.[class_id]", "a.[Name]", "a.[alias]", "a.[standard]",
                      "a.[Factory]", "c.[name]", kGoodsNote),
      {"from [products] a with(nolock) inner join [unit] c with(nolock) on c.[unit_id]=a.[unit1_id]",
       byId ? "left join taveloMedicine b with(nolock) on b.medicineCode=cast(a.[product_id] as varchar(100))"
            : "left join taveloMedicine b with(nolock) on b.medicineCode=a.[class_id]"},
      byId ? "where a.rowIndex<>0 " : "where a.rowIndex<>0 and a.deleted=0 ", filters, "",
      byId ? "order by a.[product_id] " : "order by a.[class_id] ");
}

std::string StockQuerySql(TTaveloStock f, int variant) {
  std::vector<std::string> from;
  // storehouse holds only p_id. The class_id edition therefore has to go through products to reach
  // class_id before it can match taveloMedicine.
  if (ByProductId(variant))
    from = {"from [storehouse] a with(nolock) inner join taveloMedicine b with(nolock) on "
            "b.medicineCode=cast(a.[p_id] as varchar(100))"};
  else
    from = {"from [storehouse] a with(nolock) inner join [products] c with(nolock) on c.[product_id] = a.[p_id]",
            "inner join taveloMedicine b with(nolock) on b.medicineCode=c.[class_id]"};
  return SelectSql(StockColumns("sum(a.quantity)"), from, "where b.allowFlag=1 ",
                   StockFilters(f.medicineCode, f.medicineName, f.manufacturer), kStockGroupBy, kStockOrderBy);
}

// Headers. A document without a number is known by its bare id.
const char* kSourceOrderCode =
    "(case isnull(a.billnumber, '') when '' then cast(a.billId as varchar(100)) else "
    "a.[billnumber]+'-'+cast(a.billId as varchar(100)) end)";
// Selects documents whose taveloFlag is null or 0. The trailing "and " lets the type test follow
// directly.
const char* kNew = "isnull(a.[taveloFlag],0)=0 and ";

std::string BillHeader(int topCount, const char* idName, const std::string& type, const char* order) {
  // Uses the same amounts as RetailHeader: ysmoney is the order amount, ysmoney-ssmoney the coupon
  // amount and ssmoney the amount paid. For example, 100 and 92 give a coupon amount of 8.
  return HeaderSql(topCount,
                   StockHeaderColumns(idName, "a.[billId]", kSourceOrderCode, DateText("a.[billdate]"), "a.ysmoney",
                                      "a.ysmoney-a.ssmoney", "a.ssmoney"),
                   {"[billidx] a with(nolock)"}, kNew + type, order);
}

std::string RetailHeader(int topCount, const char* idName, const std::string& type) {
  erp::SaleHeader h;
  h.idName = idName;
  h.id = "a.[billId]";
  h.sourceOrderCode = kSourceOrderCode;
  h.orderTime = DateText("a.[billdate]");
  h.orderAmount = "a.ysmoney";
  h.couponAmount = "a.ysmoney-a.ssmoney";
  h.payAmount = "a.ssmoney";
  h.patientMobile = "isnull(b.[tel], '')";
  h.patientName = "isnull(b.[name], '')";
  h.patientSex = SexCode("b.[sex]");
  h.patientAge = AgeFrom("b.[birthday]");
  // The left join keeps sales made without a VIP card, and their customer fields come back as
  // empty strings.
  return HeaderSql(topCount, SaleHeaderColumns(h),
                   {"[billidx] a with(nolock)", "left join [VIPCard] b with(nolock) on b.VIPCardID=a.VIPCardID"},
                   kNew + type, "order by a.[billnumber]");
}

// Lines are stored with the sign of the stock movement; sign turns them
// into positive document quantities.
std::string BillItems(int variant, const char* sign, const std::string& billId) {
  ItemLine line;
  line.itemNo = "b.order_id";
  // For example, sign "-1*" applied to a stored -3 gives 3, while an empty sign leaves the value
  // as stored. The unit price is never signed.
  line.quantity = std::string(sign) + "b.[quantity]";
  line.unitPrice = "b.[price]";
  line.totalPrice = std::string(sign) + "b.[total]";
  line.batchNumber = "b.[batchno]";
  line.productionDate = OptionalDate("b.[makedate]");
  line.expiringDate = OptionalDate("b.[validdate]");
  std::vector<std::string> from;
  // Lines follow the same edition split as stock: the class_id edition reaches taveloMedicine
  // through products.
  if (ByProductId(variant))
    from = {"[productDetail] b with(nolock) inner join taveloMedicine c with(nolock) on "
            "c.medicineCode=cast(b.p_id as varchar(100))"};
  else
    from = {"[productDetail] b with(nolock) inner join [products] d with(nolock) on d.product_id=b.p_id",
            "inner join taveloMedicine c with(nolock) on c.medicineCode=d.[class_id]"};
  // Only lines for goods with allowFlag=1 are returned, so a document may come back with no lines
  // at all.
  return ItemSql(ItemColumns(line), from, " where b.[billId] = '", billId, "' and c.allowFlag=1 ",
                 " order by b.order_id ");
}

std::string StockInMarkSql(TTaveloStockIn d) { return MarkSql("billidx", d.uploadFlag, "   and billid = '", d.stockInId); }
// Stock-in covers type 20 whose billstates is not 4, and type 21 whose billstates is 4. Stock-out
// below takes the mirror of this.
std::string StockInHeaderSql(TTaveloStockIn f) {
  return BillHeader(f.topCount, "stockInId",
                    "( (a.[billType]=20 and a.[billstates]<>4) or (a.[billType]=21 and a.[billstates]=4) )",
                    "order by a.[billnumber]");
}
// Incoming lines already carry the sign of the movement, so no sign is applied.
std::string StockInItemSql(TTaveloStockIn d, int variant) { return BillItems(variant, "", d.stockInId); }

std::string StockOutMarkSql(TTaveloStockOut d) {
  return MarkSql("billidx", d.uploadFlag, "    and billid = '", d.stockOutId);
}
std::string StockOutHeaderSql(TTaveloStockOut) {
  return BillHeader(0, "stockOutId",
                    "( (a.[billType]=21 and a.[billstates]<>4) or (a.[billType]=20 and a.[billstates]=4) )",
                    "order by a.billid, a.[billnumber]");
}
// Outgoing lines are stored negative, and "-1*" reports them as positive.
std::string StockOutItemSql(TTaveloStockOut d, int variant) { return BillItems(variant, "-1*", d.stockOutId); }

std::string SaleOrderMarkSql(TTaveloSaleOrder d) {
  return MarkSql("billidx", d.uploadFlag, "   and billid = '", d.saleOrderId);
}
std::string SaleOrderHeaderSql(TTaveloSaleOrder f) {
  // Sales use the same billstates rule on types 12 and 13. Returns below swap the two types.
  return RetailHeader(f.topCount, "saleOrderId",
                      "( (a.[billType]=12 and a.[billstates]<>4) or (a.[billType]=13 and a.[billstates]=4) )");
}
// A sale moves stock out, so its lines are negated. Returns below keep their stored sign.
std::string SaleOrderItemSql(TTaveloSaleOrder d, int variant) { return BillItems(variant, "-1*", d.saleOrderId); }

std::string SaleOrderReturnedMarkSql(TTaveloSaleOrderReturned d) {
  return MarkSql("billidx", d.uploadFlag, "    and billid = '", d.saleOrderReturnedId);
}
std::string SaleOrderReturnedHeaderSql(TTaveloSaleOrderReturned) {
  return RetailHeader(0, "saleOrderReturnedId",
                      "( (a.[billType]=13 and a.[billstates]<>4) or (a.[billType]=12 and a.[billstates]=4) )");
}
std::string SaleOrderReturnedItemSql(TTaveloSaleOrderReturned d, int variant) {
  return BillItems(variant, "", d.saleOrderReturnedId);
}

ErpAdapter Make() {
  ErpAdapter a;
  // Only the operations that TAVELO_ADAPTER_OPERATIONS applies are set.
  TAVELO_ADAPTER_OPERATIONS(a);
  return a;
}

}  // namespace

const ErpAdapter& Adapter() {
  // Made once on the first call. The function-local static is initialized a single time, even when
  // first calls happen concurrently.
  static const ErpAdapter adapter = Make();
  return adapter;
}

}  // namespace tavelo::UnitErpTeenySoft
