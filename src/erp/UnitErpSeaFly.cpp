/*
 * Builds the SQL text for the seaFly adapter: goods come from products, stock from s_storehouse,
 * and purchase, stock-out and retail documents from billidx headers with b_productDetail lines.
 * Each operation fills a shared helper from Shapes.h with this schema's tables and column
 * expressions and returns a string; nothing here runs a query or keeps state. Header queries
 * return only documents whose taveloFlag is null or 0. The Mark operations pass billidx, the
 * caller's uploadFlag and the document's billid to MarkSql. Make gathers the operations into the
 * adapter that Adapter returns.
 */
#include "erp/UnitErpSeaFly.h"

#include "erp/Shapes.h"

namespace tavelo::UnitErpSeaFly {

namespace {

using namespace tavelo::erp;

// The requested name is ignored, and billidx is the only table prepared.
std::string PrepareSql(const std::string&) { return PrepareBlocks({"billidx"}); }

// Passes RetireBlocks the three billTypes this file's headers read (12, 13 and 40), with billdate
// as the date column and startDate; the second argument is unused.
std::string MarkBeforeStartSql(const std::string& startDate, const std::string&) {
  return RetireBlocks({{"billidx", {"billType=12", "billType=13", "billType=40"}, "billdate"}}, startDate);
}

// Name, alias and manufacturer fall back on each other where one is empty;
// the note shows the ERP's code and the state of the goods.
std::string MedicineQuerySql(TTaveloMedicine f, int) {
  FilterClause filters;
  // Codes are compared as text because product_id is numeric and medicineCode is a string, so the
  // cast is needed for an exact match.
  filters.Exact(" and cast(a.[product_id] as varchar(100))=", f.medicineCode);
  filters.LikeAny({" and (a.[Name] like ", "      or a.[pinyin] like ", "      or a.[alias] like "}, f.medicineName);
  filters.LikeAny({" and (a.[Factory] like ", "       or a.[makearea] like "}, f.manufacturer);
  AddMedicineFlagFilters(filters, f.allowFlag, f.uploadFlag, f.uploadBill);
  // Rows with class_id '000000' are skipped. The left join keeps goods that are missing from
  // taveloMedicine, so goods not yet logged are listed as well.
  return SelectSql(
      MedicineColumns("a.[product_id]", "(case isnull(a.[Name], '') when '' then a.alias else a.name end)",
                      "(case isnull(a.[alias], '') when '' then a.name else a.alias end)", "a.[standard]",
                      "(case isnull(a.[factory], '') when '' then a.makearea else a.[Factory] end)", "c.[name]",
                      "a.code + (case a.deleted when 0 then '' when 1 then ' 删除' when 2 then ' 停用'  when 3 then "
                      "' 等待审核' else ' 不明确' end)"),
      {"from [products] a with(nolock) inner join [px_unit] c with(nolock) on c.[unit_id]=a.[u_id]",
       "left join taveloMedicine b with(nolock) on b.medicineCode=cast(a.[product_id] as varchar(100))"},
      "where a.class_id<>'000000' ", filters, "", "order by a.[product_id] ");
}

// Counts only goods with allowFlag=1 in taveloMedicine. Quantities of the matching s_storehouse
// rows are summed per kStockGroupBy group.
std::string StockQuerySql(TTaveloStock f, int) {
  return SelectSql(StockColumns("sum(a.quantity)"),
                   {"from [s_storehouse] a with(nolock) inner join taveloMedicine b with(nolock) on "
                    "b.medicineCode=cast(a.[p_id] as varchar(100))"},
                   "where b.allowFlag=1 ", StockFilters(f.medicineCode, f.medicineName, f.manufacturer),
                   kStockGroupBy, kStockOrderBy);
}

// Headers. A document without a number is known by its bare id.
const char* kSourceOrderCode =
    "(case isnull(a.billnumber, '') when '' then cast(a.billId as varchar(100)) else "
    "a.[billnumber]+'-'+cast(a.billId as varchar(100)) end)";
// Opens every header condition with a test for documents not yet flagged. It ends in "and " so
// that the type test is appended straight after it.
const char* kNew = "isnull(a.[taveloFlag],0)=0 and ";

// For example, billnumber 'P01' with billId 57 gives source code 'P01-57', and a null or empty
// number gives '57'. kNew + type yields a std::string because type already is one.
std::string BillHeader(int topCount, const char* idName, const std::string& type, const char* order) {
  return HeaderSql(topCount,
                   StockHeaderColumns(idName, "a.[billId]", kSourceOrderCode, DateText("a.[billdate]"), "a.billtotal",
                                      "a.ssmoney", "a.jsye"),
                   {"[billidx] a with(nolock)"}, kNew + type, order);
}

// The left join on VIPCard keeps sales made without a card. For those sales, isnull turns the
// missing phone and name into empty strings.
std::string RetailHeader(int topCount, const char* idName, const std::string& type) {
  erp::SaleHeader h;
  h.idName = idName;
  h.id = "a.[billId]";
  h.sourceOrderCode = kSourceOrderCode;
  h.orderTime = DateText("a.[billdate]");
  h.orderAmount = "a.billtotal";
  h.couponAmount = "a.ssmoney";
  h.payAmount = "a.jsye";
  h.patientMobile = "isnull(b.[tel], '')";
  h.patientName = "isnull(b.[name], '')";
  h.patientSex = SexCode("b.[sex]");
  h.patientAge = AgeFrom("b.[birthday]");
  return HeaderSql(topCount, SaleHeaderColumns(h),
                   {"[billidx] a with(nolock)", "left join [VIPCard] b with(nolock) on b.VIPCardID=a.VIPCardID"},
                   kNew + type, "order by a.[billnumber]");
}

// Every kind of line is reported with absolute quantity and amount.
std::string BillItems(const std::string& billId) {
  ItemLine line;
  line.itemNo = "b.rowIndex";
  // abs keeps reverse and return lines positive even if they are stored negative. The unit price
  // is passed through as stored.
  line.quantity = "abs(b.[quantity])";
  line.unitPrice = "b.[taxprice]";
  line.totalPrice = "abs(b.[taxtotal])";
  line.batchNumber = "b.[batchcode]";
  line.productionDate = OptionalDate("b.[productdate]");
  line.expiringDate = OptionalDate("b.[validdate]");
  // billId goes between the two quoted fragments, so it ends up as a string literal. Only lines
  // for allowed goods are returned, so a document can yield fewer lines than it holds, or none.
  return ItemSql(ItemColumns(line),
                 {"[b_productDetail] b with(nolock) inner join taveloMedicine c with(nolock) on "
                  "c.medicineCode=cast(b.p_id as varchar(100))"},
                 " where b.[billId] = '", billId, "' and c.allowFlag=1 ", " order by b.rowIndex ");
}

std::string StockInMarkSql(TTaveloStockIn d) { return MarkSql("billidx", d.uploadFlag, "   and billid = '", d.stockInId); }
// Stock-in covers purchases (12) with billqty of zero or more, and type 13 with negative billqty.
// Stock-out below uses the mirror of these two conditions.
std::string StockInHeaderSql(TTaveloStockIn f) {
  return BillHeader(f.topCount, "stockInId",
                    "( (a.[billType]=12 and a.[billqty]>=0) or (a.[billType]=13 and a.[billqty]<0) )",
                    "order by a.[billnumber]");
}
std::string StockInItemSql(TTaveloStockIn d, int) { return BillItems(d.stockInId); }

std::string StockOutMarkSql(TTaveloStockOut d) {
  return MarkSql("billidx", d.uploadFlag, "    and billid = '", d.stockOutId);
}
// Uses no filter fields: topCount is passed as 0, and the ordering puts billid ahead of
// billnumber.
std::string StockOutHeaderSql(TTaveloStockOut) {
  return BillHeader(0, "stockOutId",
                    "( (a.[billType]=13 and a.[billqty]>=0) or (a.[billType]=12 and a.[billqty]<0) )",
                    "order by a.billid, a.[billnumber]");
}
std::string StockOutItemSql(TTaveloStockOut d, int) { return BillItems(d.stockOutId); }

std::string SaleOrderMarkSql(TTaveloSaleOrder d) {
  return MarkSql("billidx", d.uploadFlag, "   and billid = '", d.saleOrderId);
}
std::string SaleOrderHeaderSql(TTaveloSaleOrder f) {
  // Only retail bills (40) with billqty of zero or more count as sales. The negative ones are read
  // as returns below.
  return RetailHeader(f.topCount, "saleOrderId", "( a.[billType]=40 and a.[billqty]>=0 )");
}
std::string SaleOrderItemSql(TTaveloSaleOrder d, int) { return BillItems(d.saleOrderId); }

std::string SaleOrderReturnedMarkSql(TTaveloSaleOrderReturned d) {
  return MarkSql("billidx", d.uploadFlag, "    and billid = '", d.saleOrderReturnedId);
}
std::string SaleOrderReturnedHeaderSql(TTaveloSaleOrderReturned) {
  // Returns are retail bills whose billqty is negative.
  return RetailHeader(0, "saleOrderReturnedId", "a.[billType]=40 and a.[billqty]<0");
}
std::string SaleOrderReturnedItemSql(TTaveloSaleOrderReturned d, int) { return BillItems(d.saleOrderReturnedId); }

ErpAdapter Make() {
  ErpAdapter a;
  // This adapter sets nothing beyond what TAVELO_ADAPTER_OPERATIONS applies.
  TAVELO_ADAPTER_OPERATIONS(a);
  return a;
}

}  // namespace

const ErpAdapter& Adapter() {
  // Built on the first call and reused afterwards. C++ runs the initialization of a function-local
  // static once, even when several first calls happen at the same time.
  static const ErpAdapter adapter = Make();
  return adapter;
}

}  // namespace tavelo::UnitErpSeaFly
