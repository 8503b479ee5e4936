/*
 * Builds the SQL Server statements for the hydee adapter. Receipts and returns to the supplier
 * share u_accept_m and are told apart by billcode. Sales and returns share u_sale_m and are told
 * apart by the signs of stdsum and netsum, with returns flipped by a "-1*" prefix. Header queries
 * pick unmarked rows. Line queries and marks take the sourceOrderCode (acceptno or saleno).
 * Adapter returns one instance built by Make.
 */
#include "erp/UnitErpHydee.h"

#include "erp/Shapes.h"

namespace tavelo::UnitErpHydee {

namespace {

using namespace tavelo::erp;

// The step argument is ignored.
std::string PrepareSql(const std::string&) { return PrepareBlocks({"u_accept_m", "u_sale_m"}); }

std::string MarkBeforeStartSql(const std::string& startDate, const std::string&) {
  // Purchases are retired by createTime, but only for ACC and REJ; sales are retired by accDate
  // with no extra condition.
  return RetireBlocks({{"u_accept_m", {"billcode='ACC'", "billcode='REJ'"}, "createTime"},
                       {"u_sale_m", {}, "accDate"}},
                      startDate);
}

std::string MedicineQuerySql(TTaveloMedicine f, int) {
  FilterClause filters;
  filters.Exact(" and a.[wareid]=", f.medicineCode);
  filters.LikeAny({" and (a.[wareName] like ", "      or a.[waresimname] like "}, f.medicineName);
  filters.Like(" and a.[producer] like ", f.manufacturer);
  AddMedicineFlagFilters(filters, f.allowFlag, f.uploadFlag, f.uploadBill);
  // Filters apply only when a value is given; 1=1 lets every filter start with " and ".
  return SelectSql(
      MedicineColumns("a.[wareid]", "a.[wareName]", "a.[waresimname]", "a.[warespec]", "a.[producer]", "a.[wareunit]"),
      {"from [u_ware_q] a with(nolock) left join taveloMedicine b with(nolock) on b.medicineCode=a.[wareid]"},
      "where 1=1 ", filters, "", "order by a.[wareid] ");
}

std::string StockQuerySql(TTaveloStock f, int) {
  // u_store_m rows are summed per group; only allowed goods are counted.
  return SelectSql(StockColumns("sum(a.sumqty)"),
                   {"from [u_store_m] a with(nolock) inner join taveloMedicine b with(nolock) on b.medicineCode=a.[wareid]"},
                   "where b.allowFlag=1 ", StockFilters(f.medicineCode, f.medicineName, f.manufacturer),
                   kStockGroupBy, kStockOrderBy);
}

// Purchases: receipts ('ACC') and returns ('REJ') share one table and one
// line query.
std::string AcceptHeader(const char* idName, const char* where, const char* orderAmount, const char* payAmount) {
  // The amount columns come from the caller: receipts pass puramt twice, while returns pass
  // a.[puramt] as the order amount and 0 as the paid amount.
  return HeaderSql(0,
                   StockHeaderColumns(idName, "0", "a.[acceptno]", DateText("a.[execdate]"), orderAmount, "0",
                                      payAmount),
                   {"[u_accept_m] a with(nolock)"}, where, "order by a.[acceptno]");
}

std::string AcceptItems(const std::string& key) {
  ItemLine line;
  line.itemNo = "b.idno";
  line.quantity = "b.[wareqty]";
  line.unitPrice = "b.[purprice]";
  // The line total is computed from quantity and price rather than read from a stored column.
  line.totalPrice = "b.[wareqty]*b.[purprice]";
  line.batchNumber = "b.[makeno]";
  line.productionDate = OptionalDate("b.[makedate]");
  line.expiringDate = OptionalDate("b.[invalidate]");
  // Lines need goods that are both allowed and flagged for upload.
  return ItemSql(ItemColumns(line),
                 {"[u_accept_c] b with(nolock) inner join taveloMedicine c with(nolock) on c.medicineCode=b.[wareid]"},
                 " where b.[acceptno] = '", key, "' and c.allowFlag=1 and c.uploadFlag=1 ", " order by b.idno ");
}

std::string StockInMarkSql(TTaveloStockIn d) {
  return MarkSql("u_accept_m", d.uploadFlag, "    and billcode='ACC' and acceptno = '", d.sourceOrderCode);
}
std::string StockInHeaderSql(TTaveloStockIn) {
  return AcceptHeader("stockInId", "isnull(a.[taveloFlag],0)=0 and a.[billcode]='ACC' and a.[status]=1", "puramt",
                      "puramt");
}
std::string StockInItemSql(TTaveloStockIn d, int) { return AcceptItems(d.sourceOrderCode); }

std::string StockOutMarkSql(TTaveloStockOut d) {
  // The billcode test keeps a return mark away from a receipt that shares the same acceptno.
  return MarkSql("u_accept_m", d.uploadFlag, "   and billcode='REJ' and acceptno = '", d.sourceOrderCode);
}
std::string StockOutHeaderSql(TTaveloStockOut) {
  return AcceptHeader("stockOutId", "isnull(a.[taveloFlag],0)=0 and a.[billcode]='REJ' and a.[status]=1",
                      "a.[puramt]", "0");
}
std::string StockOutItemSql(TTaveloStockOut d, int) { return AcceptItems(d.sourceOrderCode); }

// Retail: sales and returns share u_sale_m, told apart by the sign of the
// amounts; returns are reported with positive-going signs flipped.
std::string SaleHeader(const char* idName, const char* sign, const char* where) {
  erp::SaleHeader h;
  h.idName = idName;
  h.sourceOrderCode = "a.[saleno]";
  h.orderTime = DateText("a.[accdate]");
  // The sign prefixes the column, so "-1*" gives "-1*a.[stdsum]" and a negative return amount
  // reports as positive.
  h.orderAmount = std::string(sign) + "a.[stdsum]";
  h.couponAmount = std::string(sign) + "a.[loss]";
  h.payAmount = std::string(sign) + "a.[netsum]";
  h.patientMobile = "isnull(b.[tel], '')";
  h.patientName = "isnull(b.[cardholder], '')";
  h.patientSex = SexCode("b.[sex]");
  h.patientAge = AgeFrom("b.[birthday]");
  return HeaderSql(0, SaleHeaderColumns(h),
                   {"[u_sale_m] a with(nolock) left join [u_memcard_reg] b with(nolock) on b.memcardno=a.member"}, where,
                   "order by a.[saleno]");
}

std::string SaleItems(const char* sign, const std::string& key) {
  // Adds small units as a fraction of the standard unit and multiplies by times. For example,
  // times 1, wareqty 2, minqty 5 and stdtomin 10 give 2.5.
  const std::string quantity = "b.times * (b.wareqty + b.minqty / b.stdtomin)";
  // A line sold only in small units has its small-unit netprice scaled to a standard-unit price.
  const std::string price = "(case when b.[wareqty]=0 then b.[netprice]*b.[stdtomin] else b.netprice end)";
  ItemLine line;
  line.itemNo = "b.rowid";
  line.quantity = sign + quantity;
  line.unitPrice = price;
  // With sign "-1*", this becomes the negated quantity times the price; multiplication keeps the
  // whole product negated.
  line.totalPrice = sign + quantity + " * " + price;
  line.batchNumber = "b.[makeno]";
  line.expiringDate = OptionalDate("b.[invalidate]");
  return ItemSql(ItemColumns(line),
                 {"[u_sale_c] b with(nolock) inner join taveloMedicine c with(nolock) on c.medicineCode=b.[wareid]"},
                 " where b.[saleno] = '", key, "' and c.allowFlag=1 and c.uploadFlag=1 ", " order by b.rowid ");
}

std::string SaleOrderMarkSql(TTaveloSaleOrder d) {
  // The mark has no sale-or-return test; saleno alone picks the row.
  return MarkSql("u_sale_m", d.uploadFlag, "   and saleno = '", d.sourceOrderCode);
}
std::string SaleOrderHeaderSql(TTaveloSaleOrder) {
  // For non-null amounts, a row is a return only when both sums are negative. Every other row is a
  // sale, so each row falls under exactly one of the two queries.
  return SaleHeader("saleOrderId", "", "isnull(a.[taveloFlag],0)=0 and (a.[stdsum]>=0 or a.[netsum]>=0)");
}
std::string SaleOrderItemSql(TTaveloSaleOrder d, int) { return SaleItems("", d.sourceOrderCode); }

std::string SaleOrderReturnedMarkSql(TTaveloSaleOrderReturned d) {
  return MarkSql("u_sale_m", d.uploadFlag, "   and saleno = '", d.sourceOrderCode);
}
std::string SaleOrderReturnedHeaderSql(TTaveloSaleOrderReturned) {
  return SaleHeader("saleOrderReturnedId", "-1*", "isnull(a.[taveloFlag],0)=0 and (a.[stdsum]<0 and a.[netsum]<0)");
}
std::string SaleOrderReturnedItemSql(TTaveloSaleOrderReturned d, int) { return SaleItems("-1*", d.sourceOrderCode); }

ErpAdapter Make() {
  ErpAdapter a;
  TAVELO_ADAPTER_OPERATIONS(a);
  return a;
}

}  // namespace

const ErpAdapter& Adapter() {
  // Built once on the first call and shared afterwards.
  static const ErpAdapter adapter = Make();
  return adapter;
}

}  // namespace tavelo::UnitErpHydee
