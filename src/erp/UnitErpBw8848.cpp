/*
 * Builds the SQL Server statements for the bw8848 adapter: setup and retirement of old documents,
 * goods and stock queries, and for each document kind a header query, a line query and a mark
 * update. Purchase receipts and returns share one sheet table and are told apart by trans_no.
 * Retail sales and returns are flow rows told apart by sell_way. Each header query reads only
 * unmarked, approved rows, and the line query and mark update for a document both take its
 * sourceOrderCode. Make gathers the functions once, and Adapter hands out that single instance.
 */
#include "erp/UnitErpBw8848.h"

#include "erp/Shapes.h"

namespace tavelo::UnitErpBw8848 {

namespace {

using namespace tavelo::erp;

// The step argument is ignored; the same two tables are named on every call.
std::string PrepareSql(const std::string&) { return PrepareBlocks({"ic_t_inout_store_master", "pos_t_saleflow"}); }

// The sheet table is retired only for the two trans_no values this adapter reads, and the flow
// table with no extra condition; both use oper_date against startDate.
std::string MarkBeforeStartSql(const std::string& startDate, const std::string&) {
  return RetireBlocks({{"ic_t_inout_store_master", {"trans_no='A'", "trans_no='F'"}, "oper_date"},
                       {"pos_t_saleflow", {}, "oper_date"}},
                      startDate);
}

// The goods code is item_subno; other tables refer to goods by item_no.
std::string MedicineQuerySql(TTaveloMedicine f, int) {
  // Each filter below takes the fragment before the user value; filter values left empty
  // presumably add nothing, so an empty filter lists every goods row with combine_sta 0.
  FilterClause filters;
  filters.Exact(" and a.[item_subno]=", f.medicineCode);
  filters.LikeAny({" and (a.[Item_name] like ", "      or a.[Item_subname] like "}, f.medicineName);
  filters.Like(" and a.[birth_com] like ", f.manufacturer);
  AddMedicineFlagFilters(filters, f.allowFlag, f.uploadFlag, f.uploadBill);
  // Item_name fills both the name and the common name, because this ERP has no separate
  // common-name column here.
  return SelectSql(MedicineColumns("a.[item_subno]", "a.[Item_name]", "a.[Item_name]", "a.[Item_size]",
                                   "a.[birth_com]", "a.[unit_no]"),
                   {"from [bi_t_item_info] a with(nolock) left join taveloMedicine b with(nolock) on "
                    "b.medicineCode=a.[item_subno]"},
                   "where combine_sta = 0 ", filters, "", "order by a.[item_subno] ");
}

// Stock rows carry item_no, so they are joined through bi_t_item_info to reach item_subno, which
// is the code taveloMedicine stores. Only allowed goods are summed.
std::string StockQuerySql(TTaveloStock f, int) {
  return SelectSql(StockColumns("sum(a.stock_qty)"),
                   {"from [ic_t_branch_stock] a with(nolock) inner join bi_t_item_info d with(nolock) on "
                    "d.item_no=a.[item_no]",
                    "inner join taveloMedicine b with(nolock) on b.medicineCode=d.[item_subno]"},
                   "where b.allowFlag=1 ", StockFilters(f.medicineCode, f.medicineName, f.manufacturer),
                   kStockGroupBy, kStockOrderBy);
}

// Purchase sheets: receipts ('A') and returns to the supplier ('F') share one
// table and one line query.
std::string SheetHeader(const char* idName, const char* where) {
  // Header row count 0 is passed on every call, and total_amount fills both the order and pay
  // amounts, with a zero coupon.
  return HeaderSql(0,
                   StockHeaderColumns(idName, "0", "a.[sheet_no]", DateText("a.[oper_date]"), "total_amount", "0",
                                      "total_amount"),
                   {"[ic_t_inout_store_master] a with(nolock)"}, where, "order by a.[sheet_no]");
}

std::string SheetItems(const std::string& key) {
  ItemLine line;
  line.itemNo = "b.sheet_sort";
  line.quantity = "b.[in_qty]";
  // Converts a price for a packed unit to a price per base unit. For example, valid_price 12 with
  // unit_factor 6 gives 2; a factor of 1 skips the division.
  line.unitPrice = "(case b.[unit_factor] when 1 then b.[valid_price] else b.[valid_price]/b.[unit_factor] end)";
  line.totalPrice = "b.[sub_amount]";
  line.batchNumber = "b.[batch_no]";
  line.productionDate = OptionalDate("b.[birth_date]");
  line.expiringDate = OptionalDate("b.[valid_date]");
  // The key is the sheet_no taken from the header's sourceOrderCode. Lines for goods not allowed
  // in taveloMedicine are dropped.
  return ItemSql(ItemColumns(line),
                 {"[ic_t_inout_store_detail] b with(nolock) inner join bi_t_item_info d with(nolock) on "
                  "d.item_no=b.item_no",
                  "inner join taveloMedicine c with(nolock) on c.medicineCode=d.[item_subno]"},
                 " where b.[sheet_no] = '", key, "' and c.allowFlag=1 ", " order by b.sheet_sort ");
}

std::string StockInMarkSql(TTaveloStockIn d) {
  // The trans_no test keeps a receipt mark from touching a return sheet that shares the same
  // sheet_no.
  return MarkSql("ic_t_inout_store_master", d.uploadFlag, "    and trans_no='A' and sheet_no = '", d.sourceOrderCode);
}
std::string StockInHeaderSql(TTaveloStockIn) {
  // isnull treats a taveloFlag that was never set as 0, so new sheets are picked up before any
  // mark exists.
  return SheetHeader("stockInId", "isnull(a.[taveloFlag],0)=0 and a.[trans_no]='A' and a.[approve_flag]=1");
}
std::string StockInItemSql(TTaveloStockIn d, int) { return SheetItems(d.sourceOrderCode); }

std::string StockOutMarkSql(TTaveloStockOut d) {
  return MarkSql("ic_t_inout_store_master", d.uploadFlag, "    and trans_no='F' and sheet_no = '", d.sourceOrderCode);
}
std::string StockOutHeaderSql(TTaveloStockOut) {
  return SheetHeader("stockOutId", "isnull(a.[taveloFlag],0)=0 and a.[trans_no]='F' and a.[approve_flag]=1");
}
std::string StockOutItemSql(TTaveloStockOut d, int) { return SheetItems(d.sourceOrderCode); }

// Header code, line key and mark all use this one expression, so a code read from a header matches
// its own lines and its own mark.
std::string FlowKey(const std::string& alias) { return FlowRowKey(alias, "flow_no"); }

// Retail: each flow row is one document, sales ('A') and returns ('B') told
// apart by sell_way.
std::string FlowHeader(const char* idName, int topCount, const char* where) {
  erp::SaleHeader h;
  h.idName = idName;
  h.sourceOrderCode = FlowKey("a.");
  h.orderTime = DateText("a.[oper_date]");
  h.orderAmount = "a.sale_money";
  h.couponAmount = "0";
  h.payAmount = "a.sale_money";
  h.patientName = "isnull(b.[sufferer], '')";
  h.patientSex = SexCode("b.[sex]", "'0'", "'1'");
  h.patientAge = "(case when b.[age] is null then '' else b.[age] end)";
  // The left join keeps flow rows without a prescription; their patient fields come out as empty
  // strings through isnull and the age case.
  return HeaderSql(topCount, SaleHeaderColumns(h),
                   {"[pos_t_saleflow] a with(nolock) left join pos_t_yycf_master b on a.flow_no=b.flow_no and "
                    "a.flow_id=b.flow_id"},
                   where, "order by a.[flow_no], a.[flow_id]");
}

// A flow row with the prescription item number stands for its prescription
// lines: the first select skips it, the second yields those lines.
std::string FlowItems(const std::string& key) {
  // abs makes return rows (sell_way 'B') report positive quantities and totals, the same as sales.
  ItemLine plain;
  plain.itemNo = "0";
  plain.quantity = "abs(b.[sale_qnty])";
  plain.unitPrice = "b.[sale_price]";
  plain.totalPrice = "abs(b.[sale_money])";
  plain.batchNumber = "b.[batch_no]";
  plain.productionDate = OptionalDate("b.[birth_date]");
  plain.expiringDate = OptionalDate("b.[valid_date]");
  // Copies the plain line so the batch and date columns are shared, then replaces the number,
  // quantity and price with the prescription detail's columns; the total is computed as
  // every_qty*new_prc.
  ItemLine recipe = plain;
  recipe.itemNo = "1";
  recipe.quantity = "abs(b.[every_qty])";
  recipe.unitPrice = "b.[new_prc]";
  recipe.totalPrice = "abs(b.every_qty*b.new_prc)";
  // Ordinary lines: this select leaves out the prescription flow row itself.
  const std::string lines =
      ItemSql(ItemColumns(plain),
              {"[pos_t_saleflow] b with(nolock) inner join bi_t_item_info d with(nolock) on d.item_no=b.item_no",
               "inner join taveloMedicine c with(nolock) on c.medicineCode=d.[item_subno]"},
              std::string(" where b.item_no<>'cf00000000001' and c.allowFlag=1") + kCrLf + "and " + FlowKey("b.") +
                  " = '",
              key, "' ", "");
  // Prescription lines: the flow row with the prescription item number is joined to its
  // pos_t_yycf_detail rows by flow_no and flow_id.
  const std::string recipeLines =
      ItemSql(ItemColumns(recipe),
              {"[pos_t_saleflow] a with(nolock) inner join pos_t_yycf_detail b on a.flow_no=b.flow_no and "
               "a.flow_id=b.flow_id",
               "inner join bi_t_item_info d with(nolock) on d.item_no=b.item_no",
               "inner join taveloMedicine c with(nolock) on c.medicineCode=d.[item_subno]"},
              std::string(" where a.item_no='cf00000000001' and c.allowFlag=1") + kCrLf + "and " + FlowKey("a.") +
                  " = '",
              key, "' ", " order by medicineCode ");
  // union all keeps duplicate rows, and the trailing order clause on the second select sorts the
  // combined result.
  return lines + " union all " + kCrLf + recipeLines;
}

std::string FlowMark(const std::string& uploadFlag, const std::string& key) {
  // FlowKey gets an empty alias because the update names the table without one.
  return MarkSql("pos_t_saleflow", uploadFlag, "   and " + FlowKey("") + " = '", key);
}

std::string SaleOrderMarkSql(TTaveloSaleOrder d) { return FlowMark(d.uploadFlag, d.sourceOrderCode); }
std::string SaleOrderHeaderSql(TTaveloSaleOrder f) {
  // The mark SQL for sales and returns is the same; only this sell_way test keeps them apart.
  return FlowHeader("saleOrderId", f.topCount,
                    "isnull(a.[taveloFlag],0)=0 and a.approve_flag = '1' and a.[sell_way]='A'");
}
std::string SaleOrderItemSql(TTaveloSaleOrder d, int) { return FlowItems(d.sourceOrderCode); }

std::string SaleOrderReturnedMarkSql(TTaveloSaleOrderReturned d) { return FlowMark(d.uploadFlag, d.sourceOrderCode); }
std::string SaleOrderReturnedHeaderSql(TTaveloSaleOrderReturned f) {
  return FlowHeader("saleOrderReturnedId", f.topCount,
                    "isnull(a.[taveloFlag],0)=0 and a.approve_flag = '1' and a.[sell_way]='B'");
}
std::string SaleOrderReturnedItemSql(TTaveloSaleOrderReturned d, int) { return FlowItems(d.sourceOrderCode); }

ErpAdapter Make() {
  ErpAdapter a;
  TAVELO_ADAPTER_OPERATIONS(a);
  return a;
}

}  // namespace

const ErpAdapter& Adapter() {
  // Initialised once on the first call (thread-safe since C++11) and returned by reference for the
  // rest of the program.
  static const ErpAdapter adapter = Make();
  return adapter;
}

}  // namespace tavelo::UnitErpBw8848
