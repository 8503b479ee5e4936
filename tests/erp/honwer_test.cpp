/*
 * Checks that the adapter reached through ordinal 14 builds exactly the expected SQL for each
 * operation, by comparing its output with text assembled here. Stock sheets share
 * ic_t_inout_master, split by sheet_type into PI for stock in and RO for stock out. Sales and
 * returns share pos_t_saleflow_bak, split by the sign of sale_qty. The flow key joins sheet_no and
 * flow_id. The closing test cuts that key from the real returns header to confirm that lines and
 * mark compare the same expression.
 */
#include <gtest/gtest.h>

#include "erp/ErpAdapter.h"
#include "erp/ExpectedSql.h"
#include "erp/UnitErpHonwer.h"

namespace tavelo {
namespace {

// Non-fatal checks that ordinal 14 selects this unit with variant 0; the adapter is returned
// either way.
const ErpAdapter& Hw() {
  const AdapterChoice choice = AdapterForOrdinal(14);
  EXPECT_EQ(choice.adapter, &UnitErpHonwer::Adapter());
  EXPECT_EQ(choice.variant, 0);
  return UnitErpHonwer::Adapter();
}

// Expected retire update: unflagged rows older than the start date get -1, and an empty predicate
// adds no term. Style 120 gives yyyy-mm-dd, so the 10-character strings compare in date order.
std::string Retire(const std::string& t, const std::string& predicate, const std::string& date) {
  return "update [" + t + "] set [taveloFlag]=-1, [taveloTime]=getdate() where isnull([taveloFlag],0)=0" +
         (predicate.empty() ? "" : " and " + predicate) + " and convert(varchar(10), " + date + ", 120) < '" +
         "2020-03-01" + "' " + nl;
}

// Opens a block that runs only when a user table of that name exists; callers close it with
// "end;".
std::string Exists(const std::string& t) {
  return "if (exists(select 1 from sysObjects where name = '" + t + "' and xtype='U'))" + nl + "begin" + nl;
}

TEST(UnitErpHonwer, PrepareAndRetire) {
  EXPECT_EQ(Hw().PrepareSql(""), PrepareBlock("ic_t_inout_master") + PrepareBlock("pos_t_saleflow_bak"));
  // Both sheet types are retired under one guard, PI then RO, while the flow table gets one
  // unconditioned update.
  EXPECT_EQ(Hw().MarkBeforeStartSql("2020-03-01", ""),
            Exists("ic_t_inout_master") + Retire("ic_t_inout_master", "sheet_type = 'PI'", "oper_date") +
                Retire("ic_t_inout_master", "sheet_type = 'RO'", "oper_date") + "end;" + nl +
                Exists("pos_t_saleflow_bak") + Retire("pos_t_saleflow_bak", "", "oper_date") + "end;" + nl);
}

TEST(UnitErpHonwer, MedicineQueryFilters) {
  // Rows whose display_flag is '9' are hidden, and a null flag counts as '1' and is kept.
  // uploadNote is read from item_subNo rather than from taveloMedicine.
  const std::string head =
      "SELECT b.medicineId as medicineId, a.[item_no] as medicineCode, a.[Item_name] as medicineName, "
      "isnull(a.[Item_subname], a.[item_name]) as medicineCommonName, a.[Item_size] as specification, "
      "isnull(a.[other4],'') as manufacturer, a.[item_unit] as medicineUnit, isnull(b.allowFlag, 0) as allowFlag, "
      "b.allowTime as allowTime, isnull(b.uploadFlag,0) as uploadFlag, b.uploadTime as uploadTime, "
      "a.item_subNo as uploadNote, b.uploadBill as uploadBill" +
      nl + "from [view_v_item_info] a with(nolock) left join taveloMedicine b with(nolock) on b.medicineCode=a.[item_no]" +
      nl + "where isnull(display_flag, '1') <> '9' ";
  const std::string tail = nl + "order by a.[item_no] " + nl;
  // The name filter searches four item columns with one pattern that arrives already quoted.
  auto name = [](const std::string& pattern) {
    return " and (a.[item_name] like " + pattern + "      or a.[item_py] like " + pattern +
           "      or a.[item_subno] like " + pattern + "      or a.[item_subname] like " + pattern + ")";
  };
  struct Case {
    const char* label;
    std::string code, name, maker, allow, upload, bill;
    std::string clauses;
  };
  // Trimmed blanks add nothing. A typed % or _ in the maker stays in the pattern, so "%x_" becomes
  // '%%x_%'. Quotes are doubled in every field, and the clauses keep the order code, name, maker,
  // allow, upload, bill.
  const Case cases[] = {
      {"all empty", "", "", "", "", "", "", ""},
      {"blanks only", " ", "\t ", "  ", " ", " ", "   ", ""},
      {"name group of four columns", "", " 阿莫 ", "", "", "", "", name("'%阿莫%'")},
      {"every field, in order", " 1002 ", "amo", "O'Neil", "0", "1", "0",
       " and a.[item_no]='1002'" + name("'%amo%'") +
           " and a.[other4] like '%O''Neil%' and b.[allowFlag] = '0' and b.[uploadFlag] = '1'"
           " and isnull(b.[uploadBill],0) = '0'"},
      {"wildcards typed by the user", "", "", "%x_", "", "", "", " and a.[other4] like '%%x_%'"},
      {"quote in a name", "", "a'b", "", "", "", "", name("'%a''b%'")},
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
    // uploadNote is filled to show that it never adds a clause.
    m.uploadNote = "not a filter";
    EXPECT_EQ(Hw().MedicineQuerySql(m, 0), head + c.clauses + tail);
  }
}

TEST(UnitErpHonwer, StockQuery) {
  // Stock joins taveloMedicine on item_no directly, and only medicines with allowFlag=1 are
  // summed.
  const std::string head =
      "SELECT 0 as stockId, b.medicineCode as medicineCode, b.medicineName as medicineName, "
      "b.medicineCommonName as medicineCommonName, b.specification as specification, b.manufacturer as manufacturer, "
      "b.medicineUnit as medicineUnit, sum(a.stock_qty) as stockQuantity, 0 as uploadFlag, null as uploadTime, "
      "'' as uploadNote" +
      nl + "from [pub_t_branch_stock] a with(nolock) inner join taveloMedicine b with(nolock) on b.medicineCode=a.[item_no]" +
      nl + "where b.allowFlag=1 ";
  const std::string tail = nl +
                           "group by b.medicineCode, b.medicineName, b.medicineCommonName, b.specification, "
                           "b.manufacturer, b.medicineUnit " +
                           nl + "order by b.medicineCode " + nl;
  TTaveloStock blank;
  blank.medicineCode = "  ";
  // A code of only spaces adds no clause, while " 50% " is trimmed and becomes '%50%%'.
  EXPECT_EQ(Hw().StockQuerySql(blank, 0), head + tail);
  TTaveloStock f;
  f.medicineName = "x";
  f.manufacturer = " 50% ";
  EXPECT_EQ(Hw().StockQuerySql(f, 0), head + " and (b.[medicineName] like '%x%'" +
                                          "      or b.[medicineCommonName] like '%x%')" +
                                          " and b.[manufacturer] like '%50%%'" + tail);
}

// Expected sheet header. kindTest is passed exactly as the adapter writes it, which is bracketed
// differently for PI and RO, and topCount has no effect on it.
std::string SheetHeader(const std::string& idName, const std::string& kindTest) {
  return " select 0 as " + idName +
         ", a.[sheet_no] as sourceOrderCode, convert(varchar(19), a.[oper_date], 120) as orderTime, "
         "a.total_amount as orderAmount, 0 as couponAmount, a.total_amount as payAmount" +
         nl + " from [ic_t_inout_master] a with(nolock)" + nl + " where isnull(a.[taveloFlag],0)=0 and " + kindTest +
         " and a.[approve_flag]=1" + nl + " order by a.[sheet_no]" + nl;
}

// Expected lines for one sheet_no. Quantity and total go through abs, so the sign of inout_qty
// does not reach the output, and itemNo is flow_id.
std::string SheetItems(const std::string& key) {
  return " select b.flow_id as itemNo, c.medicineCode as medicineCode, c.medicineName as medicineName, "
         "c.medicineCommonName as medicineCommonName, c.specification as specification, c.manufacturer as "
         "manufacturer, c.medicineUnit as medicineUnit, abs(b.[inout_qty]) as quantity, c.medicineUnit as unitName, "
         "b.inout_price as unitPrice, abs(b.[total_amount]) as totalPrice, b.[batch_code] as batchNumber, " +
         OptDate("b.[valid_date]") + " as productionDate, " + OptDate("b.[end_date]") + " as expiringDate" + nl +
         " from [ic_t_inout_detail] b with(nolock) inner join taveloMedicine c with(nolock) on "
         "c.medicineCode=b.[item_no]" +
         nl + " where b.[sheet_no] = '" + key + "' and c.allowFlag=1 " + nl + " order by b.flow_id " + nl;
}

// Closes the quote left open at the end of predicateAndKey, so the key passed in must already have
// its quotes doubled.
std::string Mark(const std::string& table, const std::string& flag, const std::string& predicateAndKey) {
  return " update [" + table + "] set [taveloFlag]='" + flag +
         "', [taveloTime]=getdate() where isnull([taveloFlag],0)=0 " + predicateAndKey + "' " + nl;
}

TEST(UnitErpHonwer, StockInAndStockOut) {
  for (int top : {0, -1, 300}) {  // the sheet headers have no row limit
    SCOPED_TRACE(top);
    TTaveloStockIn in;
    in.topCount = top;
    EXPECT_EQ(Hw().StockInHeaderSql(in), SheetHeader("stockInId", "a.sheet_type = 'PI'"));
    TTaveloStockOut out;
    out.topCount = top;
    EXPECT_EQ(Hw().StockOutHeaderSql(out), SheetHeader("stockOutId", "a.[sheet_type]='RO'"));
  }
  TTaveloStockIn in;
  in.sourceOrderCode = "PI'7";
  in.uploadFlag = "1";
  EXPECT_EQ(Hw().StockInItemSql(in, 0), SheetItems("PI''7"));
  // The mark repeats the sheet_type test, so a sheet_no shared by a PI and an RO sheet marks only
  // the sheet of its own type.
  EXPECT_EQ(Hw().StockInMarkSql(in), Mark("ic_t_inout_master", "1", "    and sheet_type = 'PI' and sheet_no = 'PI''7"));

  TTaveloStockOut out;
  out.sourceOrderCode = "RO0003";
  out.uploadFlag = "-1";
  EXPECT_EQ(Hw().StockOutItemSql(out, 0), SheetItems("RO0003"));
  EXPECT_EQ(Hw().StockOutMarkSql(out), Mark("ic_t_inout_master", "-1", "    and sheet_type = 'RO' and sheet_no = 'RO0003"));
}

// The header's key of a flow row, as the product's own texts write it.
const std::string kHeaderKey =
    "(case isnull(a.sheet_no, '') when '' then cast(a.flow_id as varchar(100)) else "
    "a.[sheet_no]+'-'+cast(a.flow_id as varchar(100)) end)";

// Replaces each "a." with alias and resumes after the inserted alias. "b." retargets the key to
// the line row, and "" strips the prefixes for the mark update.
std::string WithAlias(std::string text, const std::string& alias) {
  for (std::size_t at = text.find("a."); at != std::string::npos; at = text.find("a.", at + alias.size())) {
    text.replace(at, 2, alias);
  }
  return text;
}

// Expected flow header. qtyTest is "a.sale_qty>=0" for sales and "a.sale_qty<0" for returns, and
// top goes right after select. An age that is null or 0 becomes '', and any other age is cast to
// text.
std::string FlowHeader(const std::string& idName, const std::string& top, const std::string& qtyTest) {
  return " select " + top + "0 as " + idName + ", " + kHeaderKey +
         " as sourceOrderCode, '' as pharmacyCode, '' as pharmacyName, "
         "convert(varchar(19), a.[oper_date], 120) as orderTime, a.sale_money as orderAmount, 0 as couponAmount, "
         "a.sale_money as payAmount, '' as patientMobile, isnull(b.[cust_name], '') as patientName, "
         "(case isnull(b.[cust_sex], '') when '' then '' when '0' then 1 when '1' then 2 else 3 end) as patientSex, "
         "(case when isnull(b.[cust_age], 0) = 0 then '' else cast(b.[cust_age] as varchar(50)) end) as patientAge" +
         nl + " from [pos_t_saleflow_bak] a with(nolock) left join pos_t_saleflow_cfd b on a.sheet_no=b.sheet_no" + nl +
         " where isnull(a.[taveloFlag],0)=0 and a.approve_flag = '1' and " + qtyTest + nl +
         " order by a.[sheet_no], a.[flow_id]" + nl;
}

// Expected lines: one select on the flow table itself under alias b, so the key uses b. prefixes.
// Batch comes from other3, and both date columns are the literal ''.
std::string FlowItems(const std::string& key) {
  return " select 0 as itemNo, c.medicineCode as medicineCode, c.medicineName as medicineName, "
         "c.medicineCommonName as medicineCommonName, c.specification as specification, c.manufacturer as "
         "manufacturer, c.medicineUnit as medicineUnit, abs(b.[sale_qty]) as quantity, c.medicineUnit as unitName, "
         "b.[sale_price] as unitPrice, abs(b.[sale_money]) as totalPrice, b.[other3] as batchNumber, "
         "'' as productionDate, '' as expiringDate" +
         nl +
         " from [pos_t_saleflow_bak] b with(nolock) inner join taveloMedicine c with(nolock) on "
         "c.medicineCode=b.[item_no]" +
         nl + " where c.allowFlag=1 and " + WithAlias(kHeaderKey, "b.") + " = '" + key + "' " + nl +
         " order by medicineCode " + nl;
}

TEST(UnitErpHonwer, SaleHeadersHonourTheRowLimit) {
  struct Case {
    int top;
    std::string limit;
  };
  // A topCount of 0 or -1 gives no limit; 300 gives " top 300 ".
  for (const Case& c : {Case{0, ""}, Case{-1, ""}, Case{300, " top 300 "}}) {
    SCOPED_TRACE(c.top);
    TTaveloSaleOrder sale;
    sale.topCount = c.top;
    EXPECT_EQ(Hw().SaleOrderHeaderSql(sale), FlowHeader("saleOrderId", c.limit, "a.sale_qty>=0"));
    TTaveloSaleOrderReturned ret;
    ret.topCount = c.top;
    EXPECT_EQ(Hw().SaleOrderReturnedHeaderSql(ret), FlowHeader("saleOrderReturnedId", c.limit, "a.sale_qty<0"));
  }
}

TEST(UnitErpHonwer, SaleItemsAndMarks) {
  struct Case {
    const char* label;
    std::string key, flag;
    std::string quotedKey;
  };
  const Case cases[] = {
      {"numbered row", "XS001-3", "1", "XS001-3"},
      {"row without a sheet number", "3", "-1", "3"},
      {"quote in the key", "X'S-1", "1", "X''S-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // No flag here holds a quote, so flag goes in as given. The mark names no alias, so the key
    // loses its prefixes.
    const std::string mark =
        Mark("pos_t_saleflow_bak", c.flag, "   and " + WithAlias(kHeaderKey, "") + " = '" + c.quotedKey);
    TTaveloSaleOrder sale;
    sale.sourceOrderCode = c.key;
    sale.uploadFlag = c.flag;
    EXPECT_EQ(Hw().SaleOrderItemSql(sale, 0), FlowItems(c.quotedKey));
    EXPECT_EQ(Hw().SaleOrderMarkSql(sale), mark);
    TTaveloSaleOrderReturned ret;
    ret.sourceOrderCode = c.key;
    ret.uploadFlag = c.flag;
    EXPECT_EQ(Hw().SaleOrderReturnedItemSql(ret, 0), FlowItems(c.quotedKey));
    EXPECT_EQ(Hw().SaleOrderReturnedMarkSql(ret), mark);
  }
}

// A flow row with an empty sheet number is keyed by its bare flow_id in the
// header; lines and mark must compare that same expression.
TEST(UnitErpHonwer, LinesAndMarkCompareTheHeadersKey) {
  // Uses the returns header, cutting the key out between its id column and " as sourceOrderCode".
  const std::string header = Hw().SaleOrderReturnedHeaderSql(TTaveloSaleOrderReturned{});
  const std::string idColumn = "0 as saleOrderReturnedId, ";
  const std::size_t from = header.find(idColumn) + idColumn.size();
  const std::size_t to = header.find(" as sourceOrderCode");
  ASSERT_NE(to, std::string::npos);
  const std::string headerKey = header.substr(from, to - from);
  EXPECT_EQ(headerKey, kHeaderKey);

  TTaveloSaleOrderReturned ret;
  ret.sourceOrderCode = "3";
  ret.uploadFlag = "1";
  const std::string items = Hw().SaleOrderReturnedItemSql(ret, 0);
  EXPECT_NE(items.find("and " + WithAlias(headerKey, "b.") + " = '3' "), std::string::npos);
  // Comparing the bare concatenation would fail for an empty sheet_no: flow_id 3 gives '-3', never
  // the header's '3'.
  EXPECT_EQ(items.find("b.[sheet_no]+'-'+cast(b.flow_id as varchar(100)) = '"), std::string::npos);
  EXPECT_NE(Hw().SaleOrderReturnedMarkSql(ret).find("and " + WithAlias(headerKey, "") + " = '3' "),
            std::string::npos);
}

TEST(UnitErpHonwer, NoPharmacyOperations) {
  // This adapter must leave both pharmacy members null.
  EXPECT_EQ(Hw().PharmacyMarkSql, nullptr);
  EXPECT_EQ(Hw().PharmacyQuerySql, nullptr);
}

}  // namespace
}  // namespace tavelo
