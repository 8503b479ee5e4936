/*
 * Stock-in documents come from cgyshz with lines in cgysmx, stock-out documents from ckdhz with
 * lines in ckdmx, sales from settlements in xsjie, and returns from negative-quantity lines in xs,
 * all built on the shared shapes. Adapter() builds one ErpAdapter on first use and returns that
 * same instance afterwards; the two pharmacy operations stay null. Every header query picks only
 * rows whose taveloFlag is null or 0, and each mark sets that flag on one such row, so a document
 * marked with a nonzero flag drops out of its header query. PrepareSql adds the tracking columns
 * to the four tables that are marked and retired.
 */
#include "erp/UnitErpBoxin.h"

#include "erp/Shapes.h"

namespace tavelo::UnitErpBoxin {

namespace {

using namespace tavelo::erp;

// The batch is fixed: the prepare step is ignored and the same four tables are always prepared.
std::string PrepareSql(const std::string&) { return PrepareBlocks({"cgyshz", "ckdhz", "xsjie", "xs"}); }

// Settlements and return lines without a date count as dated 1900-01-01.
std::string MarkBeforeStartSql(const std::string& startDate, const std::string&) {
  // Each predicate repeats the state test of the matching header, so only documents the headers
  // would return are retired; from xs only negative-quantity lines, the returns, are retired.
  return RetireBlocks({{"cgyshz", {"flag=1"}, "editdate"},
                       {"ckdhz", {"editstat='已审'"}, "editdate"},
                       {"xsjie", {}, "isnull(xsrq, cast('1900-01-01' as datetime))"},
                       {"xs", {"sl < 0"}, "isnull(xsrqdate, cast('1900-01-01' as datetime))"}},
                      startDate);
}

// The name filter matches any of pm, pmpy, tympy and tym; yaoid is both the code and the log join
// key, and the left join keeps goods not yet logged, whose flags read 0.
std::string MedicineQuerySql(TTaveloMedicine f, int) {
  FilterClause filters;
  filters.Exact(" and a.[yaoid]=", f.medicineCode);
  filters.LikeAny({" and (a.[pm] like ", "      or a.[pmpy] like ", "      or a.[tympy] like ",
                   "      or a.[tym] like "},
                  f.medicineName);
  filters.Like(" and a.[cj] like ", f.manufacturer);
  AddMedicineFlagFilters(filters, f.allowFlag, f.uploadFlag, f.uploadBill);
  return SelectSql(MedicineColumns("a.[yaoid]", "a.[pm]", "a.[tym]", "a.[gg]", "a.[cj]", "a.[dw]"),
                   {"from [yaoid] a with(nolock) left join taveloMedicine b with(nolock) on b.medicineCode=a.[yaoid]"},
                   "where 1 = 1 ", filters, "", "order by a.[yaoid] ");
}

std::string StockQuerySql(TTaveloStock f, int) {
  // Sums kc quantities per medicine; the inner join and allowFlag=1 drop goods not allowed in the
  // log, and grouping is on the log's columns.
  return SelectSql(StockColumns("sum(a.sl)"),
                   {"from [kc] a with(nolock) inner join taveloMedicine b with(nolock) on b.medicineCode=a.[yaoid]"},
                   "where b.allowFlag=1 ", StockFilters(f.medicineCode, f.medicineName, f.manufacturer),
                   kStockGroupBy, kStockOrderBy);
}

// Production dates of outgoing and sale lines are kept as 8-character text
// yyyymmdd; anything else has no usable date.
constexpr const char* kTextProductionDate =
    "(case len(isnull(b.scrq,'')) when 8 then SUBSTRING(b.scrq, 1, 4)+'-'+SUBSTRING(b.scrq, 5, 2)+'-'+"
    "SUBSTRING(b.scrq, 7, 2)+' 00:00:00' else '' end)";

std::string SheetHeader(const char* idName, const char* from, const char* where) {
  // Stock-in and stock-out headers both report cgje as the order and pay amount, with coupon 0 and
  // id 0.
  return HeaderSql(0,
                   StockHeaderColumns(idName, "0", "a.[danhao]", DateText("a.[editdate]"), "cgje", "0", "cgje"),
                   {from}, where, "order by a.[danhao]");
}

std::string SheetItems(const char* from, const std::string& productionDate, const std::string& key) {
  ItemLine line;
  line.itemNo = "b.xuhao";
  line.quantity = "b.[sl]";
  line.unitPrice = "b.cgdj";
  line.totalPrice = "b.cgje";
  line.batchNumber = "b.[ph]";
  line.productionDate = productionDate;
  line.expiringDate = OptionalDate("b.[yxq]");
  // Lines need only c.allowFlag=1, not uploadFlag as well; ItemSql quotes the document number.
  return ItemSql(ItemColumns(line), {from}, " where b.[danhao] = '", key, "' and c.allowFlag=1 ", " order by b.xuhao ");
}

std::string StockInMarkSql(TTaveloStockIn d) {
  // The predicate repeats the header's state test, so a document no longer in that state is not
  // marked.
  return MarkSql("cgyshz", d.uploadFlag, "    and flag='1' and danhao = '", d.sourceOrderCode);
}
std::string StockInHeaderSql(TTaveloStockIn) {
  return SheetHeader("stockInId", "[cgyshz] a with(nolock)", "isnull(a.[taveloFlag],0)=0 and a.[flag]='1'");
}
std::string StockInItemSql(TTaveloStockIn d, int) {
  // Stock-in lines keep scrq as a date column read through OptionalDate; stock-out lines use the
  // eight-character text form.
  return SheetItems("[cgysmx] b with(nolock) inner join taveloMedicine c with(nolock) on c.medicineCode=b.[yaoid]",
                    OptionalDate("b.[scrq]"), d.sourceOrderCode);
}

std::string StockOutMarkSql(TTaveloStockOut d) {
  return MarkSql("ckdhz", d.uploadFlag, "    and editstat='已审' and danhao = '", d.sourceOrderCode);
}
std::string StockOutHeaderSql(TTaveloStockOut) {
  return SheetHeader("stockOutId", "[ckdhz] a with(nolock)", "isnull(a.[taveloFlag],0)=0 and a.editstat='已审'");
}
std::string StockOutItemSql(TTaveloStockOut d, int) {
  return SheetItems("[ckdmx] b with(nolock) inner join taveloMedicine c with(nolock) on c.medicineCode=b.[yaoid]",
                    kTextProductionDate, d.sourceOrderCode);
}

// A sale is a settlement (xsjie); a return is one xs line of negative
// quantity. Both headers honour the row limit.
std::string SaleHeader(const char* idName, const char* id, int topCount, const char* sourceOrderCode,
                       const char* orderTime, const char* amount, const char* from, const char* where,
                       const char* orderBy) {
  // Coupon is 0 and pay equals the order amount; members are left-joined as b, so a sale without a
  // member shows blank mobile and name and an empty sex code, while patientAge keeps its default
  // ''.
  erp::SaleHeader h;
  h.idName = idName;
  h.id = id;
  h.sourceOrderCode = sourceOrderCode;
  h.orderTime = DateText(orderTime);
  h.orderAmount = amount;
  h.couponAmount = "0";
  h.payAmount = amount;
  h.patientMobile = "isnull(b.dh,'')";
  h.patientName = "isnull(b.[user1], '')";
  h.patientSex = SexCode("b.[xb]");
  return HeaderSql(topCount, SaleHeaderColumns(h), {from}, where, orderBy);
}

// Lines sold in the goods' piece unit are converted to whole units.
std::string SaleItems(const std::string& keyTest, const std::string& key) {
  ItemLine line;
  // Sale lines have no line number of their own, so every line reports 0.
  line.itemNo = "0";
  // Example: with d.clsl 10 and b.dw equal to d.cldw, a line of sl 30 at xsdj 0.5 reports quantity
  // 3 and unit price 5; with clsl null or 0, or another unit, sl and xsdj pass through.
  line.quantity =
      "abs((case ISNULL(d.clsl,0) when 0 then b.sl else (case b.dw when d.cldw then b.sl/d.clsl else b.sl end) end))";
  line.unitPrice =
      "(case ISNULL(d.clsl,0) when 0 then b.xsdj else (case b.dw when d.cldw then b.xsdj*d.clsl else b.xsdj end) end)";
  line.totalPrice = "abs(b.[xsje])";
  line.batchNumber = "b.[ph]";
  line.productionDate = kTextProductionDate;
  // clgg is converted with style 120 to yyyy-mm-dd and given a midnight time, '' when null.
  line.expiringDate = "(case when b.[clgg] is null then '' else convert(varchar(10), b.[clgg], 120)+' 00:00:00' end)";
  return ItemSql(ItemColumns(line),
                 {"[xs] b with(nolock) inner join taveloMedicine c with(nolock) on c.medicineCode=b.[yaoid]",
                  "inner join yaoid d with(nolock) on d.yaoid=b.yaoid"},
                 keyTest, key, "' ", " order by b.id ");
}

// The sale's lines are found by its number, its mark by the settlement id.
std::string SaleOrderMarkSql(TTaveloSaleOrder d) {
  // The header's id is the xsjieid column, so the mark matches the settlement id, while lines
  // match on the settlement number.
  return MarkSql("xsjie", d.uploadFlag, "   and [xsjieid] = '", d.saleOrderId);
}
std::string SaleOrderHeaderSql(TTaveloSaleOrder f) {
  return SaleHeader("saleOrderId", "xsjieid", f.topCount, "a.xsdh", "a.[xsrq]", "a.hjje",
                    "[xsjie] a with(nolock) left join [huiyuan] b with(nolock) on b.[huiid]=a.[huiid]",
                    "isnull(a.[taveloFlag],0)=0 ", "order by a.[xsjieid] ");
}
std::string SaleOrderItemSql(TTaveloSaleOrder d, int) {
  // Only positive-quantity lines belong to a sale; they are found by chufang equal to the header's
  // sourceOrderCode, which is xsdh.
  return SaleItems(" where c.allowFlag=1 and b.sl>0 and b.chufang = '", d.sourceOrderCode);
}

std::string SaleOrderReturnedMarkSql(TTaveloSaleOrderReturned d) {
  // Each negative xs line is a return of its own, keyed by its id.
  return MarkSql("xs", d.uploadFlag, "   and sl<0 and [id] = '", d.saleOrderReturnedId);
}
std::string SaleOrderReturnedHeaderSql(TTaveloSaleOrderReturned f) {
  // The source code joins chufang and id, e.g. chufang 'R9' and id 42 give 'R9-42', so returns
  // from one prescription stay distinct.
  return SaleHeader("saleOrderReturnedId", "id", f.topCount, "a.chufang+'-'+cast(a.id as varchar(50))",
                    "a.[xsrqdate]", "a.xsje",
                    "[xs] a with(nolock) left join [huiyuan] b with(nolock) on b.[huiid]=a.[huiid]",
                    "a.sl<0 and isnull(a.[taveloFlag],0)=0 ", "order by a.[id] ");
}
std::string SaleOrderReturnedItemSql(TTaveloSaleOrderReturned d, int) {
  // A return's lines are the one xs row with that id and negative quantity, so each return has
  // exactly one line.
  return SaleItems(" where c.allowFlag=1 and b.sl<0 and b.id = '", d.saleOrderReturnedId);
}

ErpAdapter Make() {
  ErpAdapter a;
  // Fills the sixteen common operations; PharmacyMarkSql and PharmacyQuerySql stay null.
  TAVELO_ADAPTER_OPERATIONS(a);
  return a;
}

}  // namespace

const ErpAdapter& Adapter() {
  // The function-local static is initialised once on the first call, so every call returns the
  // same instance, whose address AdapterForOrdinal hands out.
  static const ErpAdapter adapter = Make();
  return adapter;
}

}  // namespace tavelo::UnitErpBoxin
