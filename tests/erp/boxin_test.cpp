/*
 * Checks the SQL that the adapter for ordinal 13 generates, by comparing it with expected text
 * built by local helpers. Stock-in and stock-out each have their own header and line tables,
 * matched on danhao. A sale's header, lines and mark are found through the xsjie and xs tables by
 * settlement id or line id. Bx() is the one way the tests reach the adapter, and each call also
 * checks that ordinal dispatch returns this same object with variant 0. The tests follow how
 * filters are trimmed, how quotes are escaped, the row limit, and the flag that marks store.
 */
#include <gtest/gtest.h>

#include "erp/ErpAdapter.h"
#include "erp/ExpectedSql.h"
#include "erp/UnitErpBoxin.h"

namespace tavelo {
namespace {

// Checks that ordinal 13 resolves to this adapter with variant 0 and returns it, so every test
// goes through the dispatch check.
const ErpAdapter& Bx() {
  const AdapterChoice choice = AdapterForOrdinal(13);
  EXPECT_EQ(choice.adapter, &UnitErpBoxin::Adapter());
  EXPECT_EQ(choice.variant, 0);
  return UnitErpBoxin::Adapter();
}

// Expected retire block for one table, with a fixed start date of 2020-03-01. An empty predicate
// adds no "and". date is the SQL expression for the row's date.
std::string RetireBlock(const std::string& t, const std::string& predicate, const std::string& date) {
  return "if (exists(select 1 from sysObjects where name = '" + t + "' and xtype='U'))" + nl + "begin" + nl +
         "update [" + t + "] set [taveloFlag]=-1, [taveloTime]=getdate() where isnull([taveloFlag],0)=0" +
         (predicate.empty() ? "" : " and " + predicate) + " and convert(varchar(10), " + date +
         ", 120) < '2020-03-01' " + nl + "end;" + nl;
}

TEST(UnitErpBoxin, PrepareAndRetire) {
  EXPECT_EQ(Bx().PrepareSql(""),
            PrepareBlock("cgyshz") + PrepareBlock("ckdhz") + PrepareBlock("xsjie") + PrepareBlock("xs"));
  // The two sale tables wrap their dates in isnull with 1900-01-01, so undated rows count as older
  // than the start and get retired.
  EXPECT_EQ(Bx().MarkBeforeStartSql("2020-03-01", ""),
            RetireBlock("cgyshz", "flag=1", "editdate") + RetireBlock("ckdhz", "editstat='已审'", "editdate") +
                RetireBlock("xsjie", "", "isnull(xsrq, cast('1900-01-01' as datetime))") +
                RetireBlock("xs", "sl < 0", "isnull(xsrqdate, cast('1900-01-01' as datetime))"));
}

TEST(UnitErpBoxin, MedicineQueryFilters) {
  const std::string head =
      "SELECT b.medicineId as medicineId, a.[yaoid] as medicineCode, a.[pm] as medicineName, "
      "a.[tym] as medicineCommonName, a.[gg] as specification, a.[cj] as manufacturer, a.[dw] as medicineUnit, "
      "isnull(b.allowFlag, 0) as allowFlag, b.allowTime as allowTime, isnull(b.uploadFlag,0) as uploadFlag, "
      "b.uploadTime as uploadTime, b.uploadNote as uploadNote, b.uploadBill as uploadBill" +
      nl + "from [yaoid] a with(nolock) left join taveloMedicine b with(nolock) on b.medicineCode=a.[yaoid]" + nl +
      "where 1 = 1 ";
  const std::string tail = nl + "order by a.[yaoid] " + nl;
  // The name is matched in four columns: pm, pmpy, tympy and tym.
  auto name = [](const std::string& p) {
    return " and (a.[pm] like " + p + "      or a.[pmpy] like " + p + "      or a.[tympy] like " + p +
           "      or a.[tym] like " + p + ")";
  };
  struct Case {
    const char* label;
    std::string code, name, maker, allow, upload, bill;
    std::string clauses;
  };
  const Case cases[] = {
      {"all empty", "", "", "", "", "", "", ""},
      {"blanks only", " ", "  ", "\t", " ", " ", " ", ""},
      {"name group of four columns", "", " 阿莫 ", "", "", "", "", name("'%阿莫%'")},
      {"every field, in order", " 8 ", "amx", "厂'家", "1", "0", "1",
       " and a.[yaoid]='8'" + name("'%amx%'") +
           " and a.[cj] like '%厂''家%' and b.[allowFlag] = '1' and b.[uploadFlag] = '0'"
           " and isnull(b.[uploadBill],0) = '1'"},
      {"wildcards typed by the user", "", "", "%", "", "", "", " and a.[cj] like '%%%'"},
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
    EXPECT_EQ(Bx().MedicineQuerySql(m, 0), head + c.clauses + tail);
  }
}

TEST(UnitErpBoxin, StockQuery) {
  const std::string head =
      "SELECT 0 as stockId, b.medicineCode as medicineCode, b.medicineName as medicineName, "
      "b.medicineCommonName as medicineCommonName, b.specification as specification, b.manufacturer as manufacturer, "
      "b.medicineUnit as medicineUnit, sum(a.sl) as stockQuantity, 0 as uploadFlag, null as uploadTime, "
      "'' as uploadNote" +
      nl + "from [kc] a with(nolock) inner join taveloMedicine b with(nolock) on b.medicineCode=a.[yaoid]" + nl +
      "where b.allowFlag=1 ";
  const std::string tail = nl +
                           "group by b.medicineCode, b.medicineName, b.medicineCommonName, b.specification, "
                           "b.manufacturer, b.medicineUnit " +
                           nl + "order by b.medicineCode " + nl;
  // Stock reads kc and sums sl per medicine. A maker filter matches taveloMedicine's manufacturer
  // with like.
  EXPECT_EQ(Bx().StockQuerySql(TTaveloStock{}, 0), head + tail);
  TTaveloStock f;
  f.manufacturer = "x";
  EXPECT_EQ(Bx().StockQuerySql(f, 0), head + " and b.[manufacturer] like '%x%'" + tail);
}

// Expected sheet header. The id is a literal 0 because sheets are keyed by danhao. Order and pay
// are both cgje, the coupon is 0, and there is never a top clause.
std::string SheetHeader(const std::string& idName, const std::string& table, const std::string& test) {
  return " select 0 as " + idName +
         ", a.[danhao] as sourceOrderCode, convert(varchar(19), a.[editdate], 120) as orderTime, "
         "cgje as orderAmount, 0 as couponAmount, cgje as payAmount" +
         nl + " from [" + table + "] a with(nolock)" + nl + " where isnull(a.[taveloFlag],0)=0 and " + test + nl +
         " order by a.[danhao]" + nl;
}

// Reads scrq as yyyymmdd text: '20210305' becomes '2021-03-05 00:00:00', and any length other than
// 8 gives ''.
const std::string kTextDate =
    "(case len(isnull(b.scrq,'')) when 8 then SUBSTRING(b.scrq, 1, 4)+'-'+SUBSTRING(b.scrq, 5, 2)+'-'+"
    "SUBSTRING(b.scrq, 7, 2)+' 00:00:00' else '' end)";

// Expected sheet lines, selected by danhao. key must already have its quotes doubled.
std::string SheetItems(const std::string& table, const std::string& productionDate, const std::string& key) {
  return " select b.xuhao as itemNo, c.medicineCode as medicineCode, c.medicineName as medicineName, "
         "c.medicineCommonName as medicineCommonName, c.specification as specification, c.manufacturer as "
         "manufacturer, c.medicineUnit as medicineUnit, b.[sl] as quantity, c.medicineUnit as unitName, "
         "b.cgdj as unitPrice, b.cgje as totalPrice, b.[ph] as batchNumber, " +
         productionDate + " as productionDate, " + OptDate("b.[yxq]") + " as expiringDate" + nl + " from [" + table +
         "] b with(nolock) inner join taveloMedicine c with(nolock) on c.medicineCode=b.[yaoid]" + nl +
         " where b.[danhao] = '" + key + "' and c.allowFlag=1 " + nl + " order by b.xuhao " + nl;
}

// Boxin mark: the table varies, and predicateAndKey carries both the header test and the escaped
// key up to the closing quote.
std::string Mark(const std::string& table, const std::string& flag, const std::string& predicateAndKey) {
  return " update [" + table + "] set [taveloFlag]='" + flag +
         "', [taveloTime]=getdate() where isnull([taveloFlag],0)=0 " + predicateAndKey + "' " + nl;
}

TEST(UnitErpBoxin, StockInAndStockOut) {
  for (int top : {0, -1, 300}) {  // the sheet headers have no row limit
    SCOPED_TRACE(top);
    TTaveloStockIn in;
    in.topCount = top;
    EXPECT_EQ(Bx().StockInHeaderSql(in), SheetHeader("stockInId", "cgyshz", "a.[flag]='1'"));
    TTaveloStockOut out;
    out.topCount = top;
    EXPECT_EQ(Bx().StockOutHeaderSql(out), SheetHeader("stockOutId", "ckdhz", "a.editstat='已审'"));
  }
  TTaveloStockIn in;
  in.sourceOrderCode = "YS'01";
  in.uploadFlag = "1";
  // Stock-in lines format scrq with OptDate, while stock-out lines parse it as text with
  // kTextDate.
  EXPECT_EQ(Bx().StockInItemSql(in, 0), SheetItems("cgysmx", OptDate("b.[scrq]"), "YS''01"));
  // The mark repeats the header test flag='1' before the danhao key.
  EXPECT_EQ(Bx().StockInMarkSql(in), Mark("cgyshz", "1", "    and flag='1' and danhao = 'YS''01"));

  TTaveloStockOut out;
  out.sourceOrderCode = "CK02";
  out.uploadFlag = "-1";
  EXPECT_EQ(Bx().StockOutItemSql(out, 0), SheetItems("ckdmx", kTextDate, "CK02"));
  EXPECT_EQ(Bx().StockOutMarkSql(out), Mark("ckdhz", "-1", "    and editstat='已审' and danhao = 'CK02"));
}

// Expected sale header: the top fragment is placed before the id, and patient fields come from a
// left join to huiyuan, so sales with no member still appear.
std::string SaleHeader(const std::string& top, const std::string& id, const std::string& code,
                       const std::string& time, const std::string& amount, const std::string& table,
                       const std::string& where, const std::string& order) {
  return " select " + top + id + ", " + code +
         " as sourceOrderCode, '' as pharmacyCode, '' as pharmacyName, convert(varchar(19), " + time +
         ", 120) as orderTime, " + amount + " as orderAmount, 0 as couponAmount, " + amount +
         " as payAmount, isnull(b.dh,'') as patientMobile, isnull(b.[user1], '') as patientName, "
         "(case isnull(b.[xb], '') when '' then '' when '男' then 1 when '女' then 2 else 3 end) as patientSex, "
         "'' as patientAge" +
         nl + " from [" + table + "] a with(nolock) left join [huiyuan] b with(nolock) on b.[huiid]=a.[huiid]" + nl +
         " where " + where + nl + " " + order + nl;
}

TEST(UnitErpBoxin, SaleHeadersHonourTheRowLimit) {
  struct Case {
    int top;
    std::string limit;
  };
  // Sale headers do apply the limit: 0 and -300 give no top, and 300 gives " top 300 ".
  for (const Case& c : {Case{0, ""}, Case{-300, ""}, Case{300, " top 300 "}}) {
    SCOPED_TRACE(c.top);
    TTaveloSaleOrder sale;
    sale.topCount = c.top;
    EXPECT_EQ(Bx().SaleOrderHeaderSql(sale),
              SaleHeader(c.limit, "xsjieid as saleOrderId", "a.xsdh", "a.[xsrq]", "a.hjje", "xsjie",
                         "isnull(a.[taveloFlag],0)=0 ", "order by a.[xsjieid] "));
    TTaveloSaleOrderReturned ret;
    ret.topCount = c.top;
    EXPECT_EQ(Bx().SaleOrderReturnedHeaderSql(ret),
              SaleHeader(c.limit, "id as saleOrderReturnedId", "a.chufang+'-'+cast(a.id as varchar(50))",
                         "a.[xsrqdate]", "a.xsje", "xs", "a.sl<0 and isnull(a.[taveloFlag],0)=0 ",
                         "order by a.[id] "));
  }
}

// When clsl is nonzero and the line's unit equals cldw, quantity is divided by clsl and price
// multiplied by it. For example, sl 20 with clsl 10 gives quantity 2 at xsdj*10. itemNo is always
// 0.
std::string SaleItems(const std::string& keyTest) {
  return " select 0 as itemNo, c.medicineCode as medicineCode, c.medicineName as medicineName, "
         "c.medicineCommonName as medicineCommonName, c.specification as specification, c.manufacturer as "
         "manufacturer, c.medicineUnit as medicineUnit, "
         "abs((case ISNULL(d.clsl,0) when 0 then b.sl else (case b.dw when d.cldw then b.sl/d.clsl else b.sl end) "
         "end)) as quantity, c.medicineUnit as unitName, "
         "(case ISNULL(d.clsl,0) when 0 then b.xsdj else (case b.dw when d.cldw then b.xsdj*d.clsl else b.xsdj end) "
         "end) as unitPrice, abs(b.[xsje]) as totalPrice, b.[ph] as batchNumber, " +
         kTextDate +
         " as productionDate, (case when b.[clgg] is null then '' else convert(varchar(10), b.[clgg], 120)+' "
         "00:00:00' end) as expiringDate" +
         nl + " from [xs] b with(nolock) inner join taveloMedicine c with(nolock) on c.medicineCode=b.[yaoid]" + nl +
         "inner join yaoid d with(nolock) on d.yaoid=b.yaoid" + nl + keyTest + "' " + nl + " order by b.id " + nl;
}

// Sale lines are found by the settlement number, the sale's mark by the
// settlement id; a return's lines and mark both by the line id.
TEST(UnitErpBoxin, SaleItemsAndMarksUseTheirOwnKeys) {
  TTaveloSaleOrder sale;
  sale.saleOrderId = "77";
  sale.sourceOrderCode = "XS'0001";
  sale.uploadFlag = "1";
  // Sale lines use only positive quantities, matched by chufang against the sourceOrderCode;
  // saleOrderId is not used here.
  EXPECT_EQ(Bx().SaleOrderItemSql(sale, 0), SaleItems(" where c.allowFlag=1 and b.sl>0 and b.chufang = 'XS''0001"));
  // The sale mark goes to xsjie by saleOrderId, not to the xs lines.
  EXPECT_EQ(Bx().SaleOrderMarkSql(sale),
            " update [xsjie] set [taveloFlag]='1', [taveloTime]=getdate() where isnull([taveloFlag],0)=0 "
            "   and [xsjieid] = '77' " +
                nl);

  TTaveloSaleOrderReturned ret;
  ret.saleOrderReturnedId = "5'6";
  ret.sourceOrderCode = "XS0001-56";
  ret.uploadFlag = "-1";
  // Return lines need a negative quantity and match the escaped line id.
  EXPECT_EQ(Bx().SaleOrderReturnedItemSql(ret, 0), SaleItems(" where c.allowFlag=1 and b.sl<0 and b.id = '5''6"));
  EXPECT_EQ(Bx().SaleOrderReturnedMarkSql(ret),
            " update [xs] set [taveloFlag]='-1', [taveloTime]=getdate() where isnull([taveloFlag],0)=0 "
            "   and sl<0 and [id] = '5''6' " +
                nl);
}

TEST(UnitErpBoxin, NoPharmacyOperations) {
  // The adapter leaves both pharmacy operations null.
  EXPECT_EQ(Bx().PharmacyMarkSql, nullptr);
  EXPECT_EQ(Bx().PharmacyQuerySql, nullptr);
}

}  // namespace
}  // namespace tavelo
