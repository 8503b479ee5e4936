/*
 * Checks that the adapter reached through ordinal 8 builds exactly the SQL text expected for each
 * operation, by comparing its output with strings rebuilt here. The helpers assemble the expected
 * statements from shared pieces: a table guard, retire updates, sheet and flow headers, line
 * selects and mark updates. Stock sheets come from one master table split by trans_no. Sales and
 * returns come from one flow table split by sell_way. The flow tests also pin the key expression
 * the header writes as sourceOrderCode, because line selects and mark updates must compare that
 * same expression for a row to be read and then marked.
 */
#include <gtest/gtest.h>

#include "erp/ErpAdapter.h"
#include "erp/ExpectedSql.h"
#include "erp/UnitErpBw8848.h"

namespace tavelo {
namespace {

// Resolves the adapter through the ordinal lookup and checks that it lands on this unit with
// variant 0. The checks are non-fatal, so the adapter is still returned and each caller's own
// expectations still run.
const ErpAdapter& Bw() {
  const AdapterChoice choice = AdapterForOrdinal(8);
  EXPECT_EQ(choice.adapter, &UnitErpBw8848::Adapter());
  EXPECT_EQ(choice.variant, 0);
  return UnitErpBw8848::Adapter();
}

// Expected retire update: unflagged rows, where a null flag counts as 0, that are older than the
// start date get flag -1 and a timestamp. An empty predicate adds no extra and-term. Style 120
// renders the date as yyyy-mm-dd, so the first 10 characters compare as strings in date order.
std::string Retire(const std::string& t, const std::string& predicate, const std::string& date) {
  return "update [" + t + "] set [taveloFlag]=-1, [taveloTime]=getdate() where isnull([taveloFlag],0)=0" +
         (predicate.empty() ? "" : " and " + predicate) + " and convert(varchar(10), " + date + ", 120) < '" +
         "2020-03-01" + "' " + nl;
}

// Opens a block that runs only when a user table (xtype 'U') of that name exists; callers close it
// with "end;".
std::string Exists(const std::string& t) {
  return "if (exists(select 1 from sysObjects where name = '" + t + "' and xtype='U'))" + nl + "begin" + nl;
}

TEST(UnitErpBw8848, PrepareAndRetire) {
  EXPECT_EQ(Bw().PrepareSql(""), PrepareBlock("ic_t_inout_store_master") + PrepareBlock("pos_t_saleflow"));
  // Stock sheets are retired once per trans_no, A then F, inside a single guard, while the flow
  // table gets one update with no predicate.
  EXPECT_EQ(Bw().MarkBeforeStartSql("2020-03-01", ""),
            Exists("ic_t_inout_store_master") + Retire("ic_t_inout_store_master", "trans_no='A'", "oper_date") +
                Retire("ic_t_inout_store_master", "trans_no='F'", "oper_date") + "end;" + nl +
                Exists("pos_t_saleflow") + Retire("pos_t_saleflow", "", "oper_date") + "end;" + nl);
}

TEST(UnitErpBw8848, MedicineQueryFilters) {
  // Every filter clause is appended right after "where combine_sta = 0 ", before the order by in
  // tail.
  const std::string head =
      "SELECT b.medicineId as medicineId, a.[item_subno] as medicineCode, a.[Item_name] as medicineName, "
      "a.[Item_name] as medicineCommonName, a.[Item_size] as specification, a.[birth_com] as manufacturer, "
      "a.[unit_no] as medicineUnit, isnull(b.allowFlag, 0) as allowFlag, b.allowTime as allowTime, "
      "isnull(b.uploadFlag,0) as uploadFlag, b.uploadTime as uploadTime, b.uploadNote as uploadNote, "
      "b.uploadBill as uploadBill" +
      nl +
      "from [bi_t_item_info] a with(nolock) left join taveloMedicine b with(nolock) on "
      "b.medicineCode=a.[item_subno]" +
      nl + "where combine_sta = 0 ";
  const std::string tail = nl + "order by a.[item_subno] " + nl;
  struct Case {
    const char* label;
    std::string code, name, maker, allow, upload, bill;
    std::string clauses;
  };
  // Each case lists the filter fields and the exact clauses they must add. Values are trimmed, so
  // blank inputs count as empty and " 6901 " becomes '6901'. A % or _ typed by the user reaches
  // the like pattern as typed, and every quote is doubled, so O'Neil becomes O''Neil. The clauses
  // always follow the order code, name, maker, allow, upload, bill.
  const Case cases[] = {
      {"all empty", "", "", "", "", "", "", ""},
      {"blanks only", "  ", " \t ", " ", " ", "  ", " ", ""},
      {"name group", "", " 阿莫 ", "", "", "", "",
       " and (a.[Item_name] like '%阿莫%'      or a.[Item_subname] like '%阿莫%')"},
      {"every field, in order", " 6901 ", "amo", "O'Neil", "1", "0", "1",
       " and a.[item_subno]='6901' and (a.[Item_name] like '%amo%'      or a.[Item_subname] like '%amo%')"
       " and a.[birth_com] like '%O''Neil%' and b.[allowFlag] = '1' and b.[uploadFlag] = '0'"
       " and isnull(b.[uploadBill],0) = '1'"},
      {"wildcards typed by the user", "", "a_b%", "", "", "", "",
       " and (a.[Item_name] like '%a_b%%'      or a.[Item_subname] like '%a_b%%')"},
      {"quote in a code", "x' or '1'='1", "", "", "", "", "", " and a.[item_subno]='x'' or ''1''=''1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TTaveloMedicine m;
    m.medicineCode = c.code;
    m.medicineName = c.name;
    m.manufacturer = c.maker;
    m.allowFlag = c.allow;
    m.uploadFlag = c.upload;
    m.uploadBill = c.bill;
    // medicineCommonName is filled to show that it adds no clause; the name filter searches only
    // Item_name and Item_subname.
    m.medicineCommonName = "not a filter";
    EXPECT_EQ(Bw().MedicineQuerySql(m, 0), head + c.clauses + tail);
  }
}

TEST(UnitErpBw8848, StockQueryJoinsGoodsForTheCode) {
  // Only medicines with allowFlag=1 are summed. Stock rows reach taveloMedicine through
  // bi_t_item_info, matching item_no first and then item_subno to medicineCode. Filters test
  // taveloMedicine columns, so the name filter covers medicineName and medicineCommonName.
  const std::string head =
      "SELECT 0 as stockId, b.medicineCode as medicineCode, b.medicineName as medicineName, "
      "b.medicineCommonName as medicineCommonName, b.specification as specification, b.manufacturer as manufacturer, "
      "b.medicineUnit as medicineUnit, sum(a.stock_qty) as stockQuantity, 0 as uploadFlag, null as uploadTime, "
      "'' as uploadNote" +
      nl + "from [ic_t_branch_stock] a with(nolock) inner join bi_t_item_info d with(nolock) on d.item_no=a.[item_no]" +
      nl + "inner join taveloMedicine b with(nolock) on b.medicineCode=d.[item_subno]" + nl + "where b.allowFlag=1 ";
  const std::string tail = nl +
                           "group by b.medicineCode, b.medicineName, b.medicineCommonName, b.specification, "
                           "b.manufacturer, b.medicineUnit " +
                           nl + "order by b.medicineCode " + nl;
  // An empty filter leaves the allowFlag test as the whole where clause.
  EXPECT_EQ(Bw().StockQuerySql(TTaveloStock{}, 0), head + tail);
  TTaveloStock f;
  f.medicineCode = " 01 ";
  f.medicineName = "感冒";
  f.manufacturer = "a'b";
  EXPECT_EQ(Bw().StockQuerySql(f, 0), head + " and b.[medicineCode]='01'" + " and (b.[medicineName] like '%感冒%'" +
                                          "      or b.[medicineCommonName] like '%感冒%')" +
                                          " and b.[manufacturer] like '%a''b%'" + tail);
}

// Expected sheet header: unflagged, approved rows of one trans_no, with no top clause whatever
// topCount holds.
std::string SheetHeader(const std::string& idName, const std::string& transNo) {
  return " select 0 as " + idName +
         ", a.[sheet_no] as sourceOrderCode, convert(varchar(19), a.[oper_date], 120) as orderTime, "
         "total_amount as orderAmount, 0 as couponAmount, total_amount as payAmount" +
         nl + " from [ic_t_inout_store_master] a with(nolock)" + nl + " where isnull(a.[taveloFlag],0)=0 and a.[trans_no]='" +
         transNo + "' and a.[approve_flag]=1" + nl + " order by a.[sheet_no]" + nl;
}

// Expected lines for one sheet_no key, limited to allowed medicines. The unit price divides
// valid_price by unit_factor unless the factor is 1, so valid_price 12 with unit_factor 6 gives 2.
std::string SheetItems(const std::string& key) {
  return " select b.sheet_sort as itemNo, c.medicineCode as medicineCode, c.medicineName as medicineName, "
         "c.medicineCommonName as medicineCommonName, c.specification as specification, c.manufacturer as "
         "manufacturer, c.medicineUnit as medicineUnit, b.[in_qty] as quantity, c.medicineUnit as unitName, "
         "(case b.[unit_factor] when 1 then b.[valid_price] else b.[valid_price]/b.[unit_factor] end) as unitPrice, "
         "b.[sub_amount] as totalPrice, b.[batch_no] as batchNumber, " +
         OptDate("b.[birth_date]") + " as productionDate, " + OptDate("b.[valid_date]") + " as expiringDate" + nl +
         " from [ic_t_inout_store_detail] b with(nolock) inner join bi_t_item_info d with(nolock) on "
         "d.item_no=b.item_no" +
         nl + "inner join taveloMedicine c with(nolock) on c.medicineCode=d.[item_subno]" + nl +
         " where b.[sheet_no] = '" + key + "' and c.allowFlag=1 " + nl + " order by b.sheet_sort " + nl;
}

// Expected mark update. predicateAndKey ends inside an open quote that this helper closes, so the
// key must already have its quotes doubled. Only rows that are still unflagged are touched.
std::string Mark(const std::string& table, const std::string& flag, const std::string& predicateAndKey) {
  return " update [" + table + "] set [taveloFlag]='" + flag +
         "', [taveloTime]=getdate() where isnull([taveloFlag],0)=0 " + predicateAndKey + "' " + nl;
}

TEST(UnitErpBw8848, StockInAndStockOut) {
  for (int top : {0, -1, 300}) {  // the sheet headers have no row limit
    SCOPED_TRACE(top);
    TTaveloStockIn in;
    in.topCount = top;
    EXPECT_EQ(Bw().StockInHeaderSql(in), SheetHeader("stockInId", "A"));
    TTaveloStockOut out;
    out.topCount = top;
    EXPECT_EQ(Bw().StockOutHeaderSql(out), SheetHeader("stockOutId", "F"));
  }
  TTaveloStockIn in;
  in.sourceOrderCode = "PI0001";
  in.uploadFlag = "1";
  EXPECT_EQ(Bw().StockInItemSql(in, 0), SheetItems("PI0001"));
  EXPECT_EQ(Bw().StockInMarkSql(in),
            Mark("ic_t_inout_store_master", "1", "    and trans_no='A' and sheet_no = 'PI0001"));

  TTaveloStockOut out;
  out.sourceOrderCode = "R'1; --";
  out.uploadFlag = "-1";
  // "R'1; --" becomes "R''1; --" in both lines and mark, so the semicolon and dashes stay inside
  // the quoted key.
  EXPECT_EQ(Bw().StockOutItemSql(out, 0), SheetItems("R''1; --"));
  EXPECT_EQ(Bw().StockOutMarkSql(out),
            Mark("ic_t_inout_store_master", "-1", "    and trans_no='F' and sheet_no = 'R''1; --"));
}

// The header's key of a flow row, as the product's own texts write it.
const std::string kHeaderKey =
    "(case isnull(a.flow_no, '') when '' then cast(a.flow_id as varchar(100)) else "
    "a.[flow_no]+'-'+cast(a.flow_id as varchar(100)) end)";

// Replaces each "a." with alias and resumes the search after the inserted alias, so the alias is
// not rescanned. Alias "b." turns a.flow_id into b.flow_id, and "" leaves bare column names for
// updates that use no alias.
std::string WithAlias(std::string text, const std::string& alias) {
  for (std::size_t at = text.find("a."); at != std::string::npos; at = text.find("a.", at + alias.size())) {
    text.replace(at, 2, alias);
  }
  return text;
}

// Expected flow header: unflagged, approved rows of one sell_way (A for sales, B for returns),
// with top placed as text right after select. Patient sex maps '' to '', '0' to 1, '1' to 2 and
// anything else to 3; a null age becomes ''.
std::string FlowHeader(const std::string& idName, const std::string& top, const std::string& sellWay) {
  return " select " + top + "0 as " + idName + ", " + kHeaderKey +
         " as sourceOrderCode, '' as pharmacyCode, '' as pharmacyName, "
         "convert(varchar(19), a.[oper_date], 120) as orderTime, a.sale_money as orderAmount, 0 as couponAmount, "
         "a.sale_money as payAmount, '' as patientMobile, isnull(b.[sufferer], '') as patientName, "
         "(case isnull(b.[sex], '') when '' then '' when '0' then 1 when '1' then 2 else 3 end) as patientSex, "
         "(case when b.[age] is null then '' else b.[age] end) as patientAge" +
         nl +
         " from [pos_t_saleflow] a with(nolock) left join pos_t_yycf_master b on a.flow_no=b.flow_no and "
         "a.flow_id=b.flow_id" +
         nl + " where isnull(a.[taveloFlag],0)=0 and a.approve_flag = '1' and a.[sell_way]='" + sellWay + "'" + nl +
         " order by a.[flow_no], a.[flow_id]" + nl;
}

// Column list shared by both line selects; only itemNo, quantity, price and total differ between
// them.
std::string ItemColumns(const std::string& itemNo, const std::string& quantity, const std::string& price,
                        const std::string& total) {
  return itemNo +
         " as itemNo, c.medicineCode as medicineCode, c.medicineName as medicineName, "
         "c.medicineCommonName as medicineCommonName, c.specification as specification, c.manufacturer as "
         "manufacturer, c.medicineUnit as medicineUnit, " +
         quantity + " as quantity, c.medicineUnit as unitName, " + price + " as unitPrice, " + total +
         " as totalPrice, b.[batch_no] as batchNumber, " + OptDate("b.[birth_date]") + " as productionDate, " +
         OptDate("b.[valid_date]") + " as expiringDate";
}

// Expected sale lines as a union of two selects. The first takes plain flow lines, with itemNo 0
// and the key on alias b. The second starts from header rows whose item_no is the one literal the
// first excludes, and joins pos_t_yycf_detail by flow_no and flow_id, with itemNo 1. Its key keeps
// alias a because it is computed on that header row. Its total is abs(every_qty*new_prc), so -2 at
// 3.5 gives 7.
std::string FlowItems(const std::string& key) {
  return " select " + ItemColumns("0", "abs(b.[sale_qnty])", "b.[sale_price]", "abs(b.[sale_money])") + nl +
         " from [pos_t_saleflow] b with(nolock) inner join bi_t_item_info d with(nolock) on d.item_no=b.item_no" + nl +
         "inner join taveloMedicine c with(nolock) on c.medicineCode=d.[item_subno]" + nl +
         " where b.item_no<>'cf00000000001' and c.allowFlag=1" + nl + "and " + WithAlias(kHeaderKey, "b.") + " = '" +
         key + "' " + nl + nl + " union all " + nl + " select " +
         ItemColumns("1", "abs(b.[every_qty])", "b.[new_prc]", "abs(b.every_qty*b.new_prc)") + nl +
         " from [pos_t_saleflow] a with(nolock) inner join pos_t_yycf_detail b on a.flow_no=b.flow_no and "
         "a.flow_id=b.flow_id" +
         nl + "inner join bi_t_item_info d with(nolock) on d.item_no=b.item_no" + nl +
         "inner join taveloMedicine c with(nolock) on c.medicineCode=d.[item_subno]" + nl +
         " where a.item_no='cf00000000001' and c.allowFlag=1" + nl + "and " + kHeaderKey + " = '" + key + "' " + nl +
         " order by medicineCode " + nl;
}

TEST(UnitErpBw8848, SaleHeadersHonourTheRowLimit) {
  struct Case {
    int top;
    std::string limit;
  };
  // A topCount of 0 or below gives no limit; 300 inserts " top 300 " before the first column.
  for (const Case& c : {Case{0, ""}, Case{-5, ""}, Case{300, " top 300 "}}) {
    SCOPED_TRACE(c.top);
    TTaveloSaleOrder sale;
    sale.topCount = c.top;
    EXPECT_EQ(Bw().SaleOrderHeaderSql(sale), FlowHeader("saleOrderId", c.limit, "A"));
    TTaveloSaleOrderReturned ret;
    ret.topCount = c.top;
    EXPECT_EQ(Bw().SaleOrderReturnedHeaderSql(ret), FlowHeader("saleOrderReturnedId", c.limit, "B"));
  }
}

TEST(UnitErpBw8848, SaleItemsAndMarks) {
  struct Case {
    const char* label;
    std::string key, flag;
    std::string quotedKey, quotedFlag;
  };
  // A key with a quote comes back doubled in both lines and mark. No flag here holds a quote, so
  // quotedFlag equals flag in every case.
  const Case cases[] = {
      {"numbered row", "F20200301-7", "1", "F20200301-7", "1"},
      {"row without a number", "42", "-1", "42", "-1"},
      {"quote in the key", "F'1-2", "1", "F''1-2", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The mark update names no alias, so the key loses its "a." prefixes.
    const std::string mark =
        Mark("pos_t_saleflow", c.quotedFlag, "   and " + WithAlias(kHeaderKey, "") + " = '" + c.quotedKey);
    TTaveloSaleOrder sale;
    sale.sourceOrderCode = c.key;
    sale.uploadFlag = c.flag;
    EXPECT_EQ(Bw().SaleOrderItemSql(sale, 0), FlowItems(c.quotedKey));
    EXPECT_EQ(Bw().SaleOrderMarkSql(sale), mark);
    TTaveloSaleOrderReturned ret;
    ret.sourceOrderCode = c.key;
    ret.uploadFlag = c.flag;
    EXPECT_EQ(Bw().SaleOrderReturnedItemSql(ret, 0), FlowItems(c.quotedKey));
    EXPECT_EQ(Bw().SaleOrderReturnedMarkSql(ret), mark);
  }
}

// A flow row with an empty number is keyed by its bare flow_id in the header;
// lines and mark must compare that same expression, or the row is read again
// on every cycle and never marked.
TEST(UnitErpBw8848, LinesAndMarkCompareTheHeadersKey) {
  const std::string header = Bw().SaleOrderHeaderSql(TTaveloSaleOrder{});
  // Cuts the key expression out of the real header text, between the id column and " as
  // sourceOrderCode", so kHeaderKey is tied to what the adapter writes.
  const std::size_t from = header.find("0 as saleOrderId, ") + std::string("0 as saleOrderId, ").size();
  const std::size_t to = header.find(" as sourceOrderCode");
  ASSERT_NE(to, std::string::npos);
  const std::string headerKey = header.substr(from, to - from);
  EXPECT_EQ(headerKey, kHeaderKey);

  TTaveloSaleOrder sale;
  sale.sourceOrderCode = "42";
  sale.uploadFlag = "1";
  const std::string items = Bw().SaleOrderItemSql(sale, 0);
  EXPECT_NE(items.find("and " + WithAlias(headerKey, "b.") + " = '42' "), std::string::npos);  // plain lines
  EXPECT_NE(items.find("and " + headerKey + " = '42' "), std::string::npos);                  // prescription lines
  // Comparing the bare concatenation would fail for an empty flow_no: flow_id 42 gives '-42',
  // never the header's '42'.
  EXPECT_EQ(items.find("b.[flow_no]+'-'+cast(b.flow_id as varchar(100)) = '"), std::string::npos);
  EXPECT_NE(Bw().SaleOrderMarkSql(sale).find("and " + WithAlias(headerKey, "") + " = '42' "), std::string::npos);
}

TEST(UnitErpBw8848, NoPharmacyOperations) {
  // This adapter must leave both pharmacy members null.
  EXPECT_EQ(Bw().PharmacyMarkSql, nullptr);
  EXPECT_EQ(Bw().PharmacyQuerySql, nullptr);
}

}  // namespace
}  // namespace tavelo
