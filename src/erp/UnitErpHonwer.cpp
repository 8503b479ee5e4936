/*
 * Builds the SQL Server statements for the honwer adapter. Purchase receipts and returns share
 * ic_t_inout_master and are told apart by sheet_type. Each retail flow row in pos_t_saleflow_bak
 * is its own document, and the sign of sale_qty splits sales from returns. Header queries pick
 * unmarked, approved rows. Line queries and marks take the sourceOrderCode, and for flow rows that
 * code comes from FlowKey. Adapter returns one instance built by Make.
 */
#include "erp/UnitErpHonwer.h"

#include "erp/Shapes.h"

namespace tavelo::UnitErpHonwer {

namespace {

using namespace tavelo::erp;

// The step argument is ignored.
std::string PrepareSql(const std::string&) { return PrepareBlocks({"ic_t_inout_master", "pos_t_saleflow_bak"}); }

std::string MarkBeforeStartSql(const std::string& startDate, const std::string&) {
  // Only the 'PI' and 'RO' purchase sheets are retired, along with all flow rows dated before
  // startDate.
  return RetireBlocks({{"ic_t_inout_master", {"sheet_type = 'PI'", "sheet_type = 'RO'"}, "oper_date"},
                       {"pos_t_saleflow_bak", {}, "oper_date"}},
                      startDate);
}

// Goods marked hidden (display_flag 9) are left out; the upload note column
// shows the ERP's sub-number.
std::string MedicineQuerySql(TTaveloMedicine f, int) {
  // Filters apply only when their value is given; the name value is matched against four columns
  // at once.
  FilterClause filters;
  filters.Exact(" and a.[item_no]=", f.medicineCode);
  filters.LikeAny({" and (a.[item_name] like ", "      or a.[item_py] like ", "      or a.[item_subno] like ",
                   "      or a.[item_subname] like "},
                  f.medicineName);
  filters.Like(" and a.[other4] like ", f.manufacturer);
  AddMedicineFlagFilters(filters, f.allowFlag, f.uploadFlag, f.uploadBill);
  return SelectSql(MedicineColumns("a.[item_no]", "a.[Item_name]", "isnull(a.[Item_subname], a.[item_name])",
                                   "a.[Item_size]", "isnull(a.[other4],'')", "a.[item_unit]", "a.item_subNo"),
                   {"from [view_v_item_info] a with(nolock) left join taveloMedicine b with(nolock) on "
                    "b.medicineCode=a.[item_no]"},
                   "where isnull(display_flag, '1') <> '9' ", filters, "", "order by a.[item_no] ");
}

std::string StockQuerySql(TTaveloStock f, int) {
  // pub_t_branch_stock is keyed by item_no, which matches medicineCode without a goods join.
  return SelectSql(StockColumns("sum(a.stock_qty)"),
                   {"from [pub_t_branch_stock] a with(nolock) inner join taveloMedicine b with(nolock) on "
                    "b.medicineCode=a.[item_no]"},
                   "where b.allowFlag=1 ", StockFilters(f.medicineCode, f.medicineName, f.manufacturer),
                   kStockGroupBy, kStockOrderBy);
}

// Purchase sheets: receipts ('PI') and returns to the supplier ('RO') share
// one table and one line query; return lines are stored negative.
std::string SheetHeader(const char* idName, const char* where) {
  return HeaderSql(0,
                   StockHeaderColumns(idName, "0", "a.[sheet_no]", DateText("a.[oper_date]"), "a.total_amount", "0",
                                      "a.total_amount"),
                   {"[ic_t_inout_master] a with(nolock)"}, where, "order by a.[sheet_no]");
}

std::string SheetItems(const std::string& key) {
  ItemLine line;
  line.itemNo = "b.flow_id";
  // abs turns the negative stored return lines positive, so receipts and returns report the same
  // way.
  line.quantity = "abs(b.[inout_qty])";
  line.unitPrice = "b.inout_price";
  line.totalPrice = "abs(b.[total_amount])";
  line.batchNumber = "b.[batch_code]";
  line.productionDate = OptionalDate("b.[valid_date]");
  line.expiringDate = OptionalDate("b.[end_date]");
  // Lines are ordered by flow_id, which also serves as the line number.
  return ItemSql(ItemColumns(line),
                 {"[ic_t_inout_detail] b with(nolock) inner join taveloMedicine c with(nolock) on "
                  "c.medicineCode=b.[item_no]"},
                 " where b.[sheet_no] = '", key, "' and c.allowFlag=1 ", " order by b.flow_id ");
}

std::string StockInMarkSql(TTaveloStockIn d) {
  // The sheet_type test keeps a receipt mark from reaching a return that shares its sheet_no.
  return MarkSql("ic_t_inout_master", d.uploadFlag, "    and sheet_type = 'PI' and sheet_no = '", d.sourceOrderCode);
}
std::string StockInHeaderSql(TTaveloStockIn) {
  return SheetHeader("stockInId", "isnull(a.[taveloFlag],0)=0 and a.sheet_type = 'PI' and a.[approve_flag]=1");
}
std::string StockInItemSql(TTaveloStockIn d, int) { return SheetItems(d.sourceOrderCode); }

std::string StockOutMarkSql(TTaveloStockOut d) {
  return MarkSql("ic_t_inout_master", d.uploadFlag, "    and sheet_type = 'RO' and sheet_no = '", d.sourceOrderCode);
}
std::string StockOutHeaderSql(TTaveloStockOut) {
  // Returns to the supplier reuse the receipt line query; only the sheet_type test differs.
  return SheetHeader("stockOutId", "isnull(a.[taveloFlag],0)=0 and a.[sheet_type]='RO' and a.[approve_flag]=1");
}
std::string StockOutItemSql(TTaveloStockOut d, int) { return SheetItems(d.sourceOrderCode); }

// Shared by header code, line key and mark, so the three match for a flow row.
std::string FlowKey(const std::string& alias) { return FlowRowKey(alias, "sheet_no"); }

// Retail: each flow row is one document; a negative quantity makes it a
// return.
std::string FlowHeader(const char* idName, int topCount, const char* where) {
  erp::SaleHeader h;
  h.idName = idName;
  h.sourceOrderCode = FlowKey("a.");
  h.orderTime = DateText("a.[oper_date]");
  h.orderAmount = "a.sale_money";
  h.couponAmount = "0";
  h.payAmount = "a.sale_money";
  h.patientName = "isnull(b.[cust_name], '')";
  h.patientSex = SexCode("b.[cust_sex]", "'0'", "'1'");
  // Null and 0 both give an empty age; any other value is cast to text, for example 35 gives '35'.
  h.patientAge = "(case when isnull(b.[cust_age], 0) = 0 then '' else cast(b.[cust_age] as varchar(50)) end)";
  // The customer join uses sheet_no alone, while the order clause also sorts by flow_id.
  return HeaderSql(topCount, SaleHeaderColumns(h),
                   {"[pos_t_saleflow_bak] a with(nolock) left join pos_t_saleflow_cfd b on a.sheet_no=b.sheet_no"},
                   where, "order by a.[sheet_no], a.[flow_id]");
}

std::string FlowItems(const std::string& key) {
  ItemLine line;
  // Every line gets item number 0, and the batch comes from other3; no dates are reported.
  line.itemNo = "0";
  line.quantity = "abs(b.[sale_qty])";
  line.unitPrice = "b.[sale_price]";
  line.totalPrice = "abs(b.[sale_money])";
  line.batchNumber = "b.[other3]";
  // The key is matched against FlowKey on the same table, so the line query returns the flow row
  // that the header came from.
  return ItemSql(ItemColumns(line),
                 {"[pos_t_saleflow_bak] b with(nolock) inner join taveloMedicine c with(nolock) on "
                  "c.medicineCode=b.[item_no]"},
                 " where c.allowFlag=1 and " + FlowKey("b.") + " = '", key, "' ", " order by medicineCode ");
}

std::string FlowMark(const std::string& uploadFlag, const std::string& key) {
  // An empty alias, because the update names the table directly.
  return MarkSql("pos_t_saleflow_bak", uploadFlag, "   and " + FlowKey("") + " = '", key);
}

std::string SaleOrderMarkSql(TTaveloSaleOrder d) { return FlowMark(d.uploadFlag, d.sourceOrderCode); }
std::string SaleOrderHeaderSql(TTaveloSaleOrder f) {
  // A zero quantity counts as a sale, so each approved row falls under exactly one of the two
  // header queries.
  return FlowHeader("saleOrderId", f.topCount, "isnull(a.[taveloFlag],0)=0 and a.approve_flag = '1' and a.sale_qty>=0");
}
std::string SaleOrderItemSql(TTaveloSaleOrder d, int) { return FlowItems(d.sourceOrderCode); }

std::string SaleOrderReturnedMarkSql(TTaveloSaleOrderReturned d) { return FlowMark(d.uploadFlag, d.sourceOrderCode); }
std::string SaleOrderReturnedHeaderSql(TTaveloSaleOrderReturned f) {
  return FlowHeader("saleOrderReturnedId", f.topCount,
                    "isnull(a.[taveloFlag],0)=0 and a.approve_flag = '1' and a.sale_qty<0");
}
std::string SaleOrderReturnedItemSql(TTaveloSaleOrderReturned d, int) { return FlowItems(d.sourceOrderCode); }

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

}  // namespace tavelo::UnitErpHonwer
