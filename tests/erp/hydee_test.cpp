/*
 * Pins the exact SQL text that the adapter for ordinal 4 generates for each ERP operation. Whole
 * strings are compared, so any change in spacing, clause order or quoting fails a test. Each test
 * builds its expected text from the shared fragments in ExpectedSql.h (nl, PrepareBlock, OptDate)
 * plus local constants, then calls one generator with a filter record. Across the cases, filter
 * values are trimmed, blank fields add no clause, and single quotes inside values are doubled. The
 * last test checks that several other ordinals resolve to no adapter at all.
 */
#include <gtest/gtest.h>

#include "erp/ErpAdapter.h"
#include "erp/ExpectedSql.h"

namespace tavelo {
namespace {

// Resolves the adapter again on every call. Ordinal 4 is expected to give a non-null adapter with
// variant 0, and the function returns a reference to the adapter that the choice points at.
const ErpAdapter& Hydee() {
  const AdapterChoice choice = AdapterForOrdinal(4);
  EXPECT_NE(choice.adapter, nullptr);
  EXPECT_EQ(choice.variant, 0);
  return *choice.adapter;
}

// Fixed head of every medicine query. ERP ware rows are left-joined to taveloMedicine, so a ware
// with no taveloMedicine row still appears, with allowFlag and uploadFlag reported as 0 through
// isnull. The trailing "where 1=1 " lets each filter be appended as " and ..." without special
// handling for the first clause.
const std::string kMedicineSelect =
    "SELECT b.medicineId as medicineId, a.[wareid] as medicineCode, a.[wareName] as medicineName, "
    "a.[waresimname] as medicineCommonName, a.[warespec] as specification, a.[producer] as manufacturer, "
    "a.[wareunit] as medicineUnit, isnull(b.allowFlag, 0) as allowFlag, b.allowTime as allowTime, "
    "isnull(b.uploadFlag,0) as uploadFlag, b.uploadTime as uploadTime, b.uploadNote as uploadNote, "
    "b.uploadBill as uploadBill" +
    nl + "from [u_ware_q] a with(nolock) left join taveloMedicine b with(nolock) on b.medicineCode=a.[wareid]" + nl +
    "where 1=1 ";

// Table-driven test. Each case gives a filter and the exact clauses expected between
// kMedicineSelect and the order-by tail. An empty clause string means the filter adds nothing.
TEST(UnitErpHydee, MedicineQueryFilters) {
  struct Case {
    const char* label;
    TTaveloMedicine filter;
    std::string clauses;
  };
  // Sets only the six fields the query can filter on. medicineCommonName and specification get
  // non-blank text, which shows they never produce a clause.
  auto M = [](std::string code, std::string name, std::string maker, std::string allow, std::string upload,
              std::string bill) {
    TTaveloMedicine m;
    m.medicineCode = code;
    m.medicineName = name;
    m.manufacturer = maker;
    m.allowFlag = allow;
    m.uploadFlag = upload;
    m.uploadBill = bill;
    m.medicineCommonName = "ignored";
    m.specification = "ignored";
    return m;
  };
  // Blanks and tabs count as empty. ' 阿莫 ' is trimmed before being wrapped in %. The full case
  // fixes the clause order: code, name, maker, allowFlag, uploadFlag, uploadBill. Code is an exact
  // match, ' 1001 ' becomes '1001', and O'Neil becomes O''Neil. A user's own % and _ pass through
  // unchanged, so 'a_%' gives '%a_%%'. Every quote in "x' or '1'='1" is doubled, so the whole
  // input stays one literal.
  const Case cases[] = {
      {"all empty", M("", "", "", "", "", ""), ""},
      {"blanks only", M("  ", " \t", " ", " ", "  ", " "), ""},
      {"name with blanks", M("", " 阿莫 ", "", "", "", ""),
       " and (a.[wareName] like '%阿莫%'      or a.[waresimname] like '%阿莫%')"},
      {"every field, in order", M(" 1001 ", "amo", "O'Neil", "1", "0", "1"),
       " and a.[wareid]='1001' and (a.[wareName] like '%amo%'      or a.[waresimname] like '%amo%')"
       " and a.[producer] like '%O''Neil%' and b.[allowFlag] = '1' and b.[uploadFlag] = '0'"
       " and isnull(b.[uploadBill],0) = '1'"},
      {"like pattern typed by the user", M("", "", "a_%", "0", "", ""),
       " and a.[producer] like '%a_%%' and b.[allowFlag] = '0'"},
      {"injection attempt", M("x' or '1'='1", "", "", "", "", ""), " and a.[wareid]='x'' or ''1''=''1'"},
  };
  // SCOPED_TRACE tags any failure with the case label. Every case expects the same tail, order by
  // a.[wareid], after its clauses.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Hydee().MedicineQuerySql(c.filter, 0), kMedicineSelect + c.clauses + nl + "order by a.[wareid] " + nl);
  }
}

// The stock query sums a.sumqty per medicine from u_store_m. Because of the inner join to
// taveloMedicine, only medicines that have store rows and allowFlag=1 appear. Filters apply to the
// b (taveloMedicine) columns, not to ERP columns.
TEST(UnitErpHydee, StockQuery) {
  const std::string head =
      "SELECT 0 as stockId, b.medicineCode as medicineCode, b.medicineName as medicineName, "
      "b.medicineCommonName as medicineCommonName, b.specification as specification, b.manufacturer as manufacturer, "
      "b.medicineUnit as medicineUnit, sum(a.sumqty) as stockQuantity, 0 as uploadFlag, null as uploadTime, "
      "'' as uploadNote" +
      nl + "from [u_store_m] a with(nolock) inner join taveloMedicine b with(nolock) on b.medicineCode=a.[wareid]" + nl +
      "where b.allowFlag=1 ";
  // The group by lists every non-aggregated column in the select, and rows are ordered by medicine
  // code.
  const std::string tail = nl +
                           "group by b.medicineCode, b.medicineName, b.medicineCommonName, b.specification, "
                           "b.manufacturer, b.medicineUnit " +
                           nl + "order by b.medicineCode " + nl;
  // A default-constructed filter adds no clauses, so the result is exactly head plus tail.
  TTaveloStock none;
  EXPECT_EQ(Hydee().StockQuerySql(none, 0), head + tail);
  // Traced: 'A1' becomes an exact match, ' x ' is trimmed to x and tested against both name
  // columns, and "m'" is written as m''. stockQuantity is set only to show it is ignored.
  TTaveloStock f;
  f.medicineCode = "A1";
  f.medicineName = " x ";
  f.manufacturer = "m'";
  f.stockQuantity = "9";  // not a filter
  EXPECT_EQ(Hydee().StockQuerySql(f, 0),
            head + " and b.[medicineCode]='A1'" + " and (b.[medicineName] like '%x%'" +
                "      or b.[medicineCommonName] like '%x%')" + " and b.[manufacturer] like '%m''%'" + tail);
}

TEST(UnitErpHydee, PrepareAndRetire) {
  // For this adapter, PrepareSql emits one PrepareBlock per tracked table: u_accept_m first, then
  // u_sale_m.
  EXPECT_EQ(Hydee().PrepareSql(""), PrepareBlock("u_accept_m") + PrepareBlock("u_sale_m"));
  // Retires rows by setting taveloFlag to -1 with a timestamp. Only rows whose flag is null or 0
  // change, so rerunning the statement leaves already-flagged rows alone.
  auto upd = [](const std::string& t) {
    return "update [" + t + "] set [taveloFlag]=-1, [taveloTime]=getdate() where isnull([taveloFlag],0)=0";
  };
  // The date is compared with convert(varchar(10), ..., 120), which gives yyyy-mm-dd, so string
  // order matches date order (for example '2020-02-29' < '2020-03-01'). Each table's updates sit
  // inside a sysObjects existence check, so a missing table skips its block. u_accept_m gets two
  // updates (ACC, then REJ, both on createTime), and u_sale_m gets one, on accDate.
  EXPECT_EQ(Hydee().MarkBeforeStartSql("2020-03-01", ""),
            "if (exists(select 1 from sysObjects where name = 'u_accept_m' and xtype='U'))" + nl + "begin" + nl +
                upd("u_accept_m") + " and billcode='ACC' and convert(varchar(10), createTime, 120) < '2020-03-01' " +
                nl + upd("u_accept_m") +
                " and billcode='REJ' and convert(varchar(10), createTime, 120) < '2020-03-01' " + nl + "end;" + nl +
                "if (exists(select 1 from sysObjects where name = 'u_sale_m' and xtype='U'))" + nl + "begin" + nl +
                upd("u_sale_m") + " and convert(varchar(10), accDate, 120) < '2020-03-01' " + nl + "end;" + nl);
}

// Line query shared by stock-in and stock-out. totalPrice is wareqty*purprice, and both dates go
// through OptDate. The string stops at the opening quote of the bill number; the test appends the
// quote-doubled key and then kAcceptItemsTail.
const std::string kAcceptItems =
    " select b.idno as itemNo, c.medicineCode as medicineCode, c.medicineName as medicineName, "
    "c.medicineCommonName as medicineCommonName, c.specification as specification, c.manufacturer as manufacturer, "
    "c.medicineUnit as medicineUnit, b.[wareqty] as quantity, c.medicineUnit as unitName, b.[purprice] as unitPrice, "
    "b.[wareqty]*b.[purprice] as totalPrice, b.[makeno] as batchNumber, " +
    OptDate("b.[makedate]") + " as productionDate, " + OptDate("b.[invalidate]") + " as expiringDate" + nl +
    " from [u_accept_c] b with(nolock) inner join taveloMedicine c with(nolock) on c.medicineCode=b.[wareid]" + nl +
    " where b.[acceptno] = '";
// Returns only lines whose medicine has allowFlag=1 and uploadFlag=1, ordered by idno.
const std::string kAcceptItemsTail = "' and c.allowFlag=1 and c.uploadFlag=1 " + nl + " order by b.idno " + nl;

TEST(UnitErpHydee, StockInAndStockOut) {
  TTaveloStockIn in;
  in.topCount = 300;  // hydee's headers have no row limit
  in.sourceOrderCode = "ACC001";
  in.uploadFlag = "1";
  // Selects only unflagged ACC bills with status 1. orderAmount and payAmount both come from
  // puramt, and couponAmount is 0. The sourceOrderCode of the filter does not narrow the header
  // query.
  EXPECT_EQ(Hydee().StockInHeaderSql(in),
            " select 0 as stockInId, a.[acceptno] as sourceOrderCode, convert(varchar(19), a.[execdate], 120) as "
            "orderTime, puramt as orderAmount, 0 as couponAmount, puramt as payAmount" +
                nl + " from [u_accept_m] a with(nolock)" + nl +
                " where isnull(a.[taveloFlag],0)=0 and a.[billcode]='ACC' and a.[status]=1" + nl +
                " order by a.[acceptno]" + nl);
  // The line query is keyed by sourceOrderCode alone.
  EXPECT_EQ(Hydee().StockInItemSql(in, 0), kAcceptItems + "ACC001" + kAcceptItemsTail);
  // Sets taveloFlag to '1' on this one ACC bill, and only while it is still unflagged. The run of
  // four spaces before "and billcode" is part of the compared text.
  EXPECT_EQ(Hydee().StockInMarkSql(in),
            " update [u_accept_m] set [taveloFlag]='1', [taveloTime]=getdate() where isnull([taveloFlag],0)=0 "
            "    and billcode='ACC' and acceptno = 'ACC001' " +
                nl);

  TTaveloStockOut out;
  out.topCount = 300;
  out.sourceOrderCode = "R'9";
  out.uploadFlag = "-1";
  // Differs from the stock-in header only in billcode 'REJ', the bracketed a.[puramt] and a
  // payAmount fixed at 0.
  EXPECT_EQ(Hydee().StockOutHeaderSql(out),
            " select 0 as stockOutId, a.[acceptno] as sourceOrderCode, convert(varchar(19), a.[execdate], 120) as "
            "orderTime, a.[puramt] as orderAmount, 0 as couponAmount, 0 as payAmount" +
                nl + " from [u_accept_m] a with(nolock)" + nl +
                " where isnull(a.[taveloFlag],0)=0 and a.[billcode]='REJ' and a.[status]=1" + nl +
                " order by a.[acceptno]" + nl);
  // The key "R'9" reaches the line query as R''9.
  EXPECT_EQ(Hydee().StockOutItemSql(out, 0), kAcceptItems + "R''9" + kAcceptItemsTail);
  // Stock-out marks with '-1' and has three spaces before "and billcode", where stock-in has four.
  EXPECT_EQ(Hydee().StockOutMarkSql(out),
            " update [u_accept_m] set [taveloFlag]='-1', [taveloTime]=getdate() where isnull([taveloFlag],0)=0 "
            "   and billcode='REJ' and acceptno = 'R''9' " +
                nl);
}

// Expected sale header. sign is "" for sales and "-1*" for returns, and it prefixes all three
// amount columns. Member data comes through a left join, with mobile and name defaulting to ''.
// Sex maps to '', 1, 2, or 3 for any other non-blank value. Age uses DATEDIFF(yy), which counts
// year boundaries, so a 2000-12-31 birthday gives 20 on 2020-01-01.
std::string SaleHeader(const std::string& idName, const std::string& sign, const std::string& where) {
  return " select 0 as " + idName +
         ", a.[saleno] as sourceOrderCode, '' as pharmacyCode, '' as pharmacyName, "
         "convert(varchar(19), a.[accdate], 120) as orderTime, " +
         sign + "a.[stdsum] as orderAmount, " + sign + "a.[loss] as couponAmount, " + sign +
         "a.[netsum] as payAmount, isnull(b.[tel], '') as patientMobile, isnull(b.[cardholder], '') as patientName, "
         "(case isnull(b.[sex], '') when '' then '' when '男' then 1 when '女' then 2 else 3 end) as patientSex, "
         "(case when b.[birthday] is null then '' else cast(DATEDIFF(yy, b.[birthday], getdate()) as varchar(30)) end)"
         " as patientAge" +
         nl + " from [u_sale_m] a with(nolock) left join [u_memcard_reg] b with(nolock) on b.memcardno=a.member" + nl +
         " where " + where + nl + " order by a.[saleno]" + nl;
}

// Expected sale lines, with quantity and total passed in. unitPrice is netprice*stdtomin when
// wareqty is 0, otherwise netprice; for example, wareqty 0, netprice 2 and stdtomin 10 give 20.
// productionDate is always ''.
std::string SaleItems(const std::string& quantity, const std::string& total, const std::string& key) {
  return " select b.rowid as itemNo, c.medicineCode as medicineCode, c.medicineName as medicineName, "
         "c.medicineCommonName as medicineCommonName, c.specification as specification, c.manufacturer as "
         "manufacturer, c.medicineUnit as medicineUnit, " +
         quantity + " as quantity, c.medicineUnit as unitName, " +
         "(case when b.[wareqty]=0 then b.[netprice]*b.[stdtomin] else b.netprice end) as unitPrice, " + total +
         " as totalPrice, b.[makeno] as batchNumber, '' as productionDate, " + OptDate("b.[invalidate]") +
         " as expiringDate" + nl +
         " from [u_sale_c] b with(nolock) inner join taveloMedicine c with(nolock) on c.medicineCode=b.[wareid]" + nl +
         " where b.[saleno] = '" + key + "' and c.allowFlag=1 and c.uploadFlag=1 " + nl + " order by b.rowid " + nl;
}

TEST(UnitErpHydee, SaleAndSaleReturn) {
  TTaveloSaleOrder sale;
  sale.topCount = 300;
  sale.sourceOrderCode = "S1";
  sale.uploadFlag = "1";
  EXPECT_EQ(Hydee().SaleOrderHeaderSql(sale),
            SaleHeader("saleOrderId", "", "isnull(a.[taveloFlag],0)=0 and (a.[stdsum]>=0 or a.[netsum]>=0)"));
  // totalPrice is the quantity expression multiplied by the same unitPrice case expression.
  EXPECT_EQ(Hydee().SaleOrderItemSql(sale, 0),
            SaleItems("b.times * (b.wareqty + b.minqty / b.stdtomin)",
                      "b.times * (b.wareqty + b.minqty / b.stdtomin) * (case when b.[wareqty]=0 then "
                      "b.[netprice]*b.[stdtomin] else b.netprice end)",
                      "S1"));
  EXPECT_EQ(Hydee().SaleOrderMarkSql(sale),
            " update [u_sale_m] set [taveloFlag]='1', [taveloTime]=getdate() where isnull([taveloFlag],0)=0 "
            "   and saleno = 'S1' " +
                nl);

  TTaveloSaleOrderReturned ret;
  ret.sourceOrderCode = "T'2";
  ret.uploadFlag = "1";
  // Returns negate the amounts with -1*, so stdsum and netsum, which are negative on these rows,
  // come out positive.
  EXPECT_EQ(Hydee().SaleOrderReturnedHeaderSql(ret),
            SaleHeader("saleOrderReturnedId", "-1*", "isnull(a.[taveloFlag],0)=0 and (a.[stdsum]<0 and a.[netsum]<0)"));
  // Quantity and total are negated, while unitPrice keeps its sign.
  EXPECT_EQ(Hydee().SaleOrderReturnedItemSql(ret, 0),
            SaleItems("-1*b.times * (b.wareqty + b.minqty / b.stdtomin)",
                      "-1*b.times * (b.wareqty + b.minqty / b.stdtomin) * (case when b.[wareqty]=0 then "
                      "b.[netprice]*b.[stdtomin] else b.netprice end)",
                      "T''2"));
  // A returned sale is marked with '1', the same flag as a sale, not '-1'.
  EXPECT_EQ(Hydee().SaleOrderReturnedMarkSql(ret),
            " update [u_sale_m] set [taveloFlag]='1', [taveloTime]=getdate() where isnull([taveloFlag],0)=0 "
            "   and saleno = 'T''2' " +
                nl);
}

// Both pharmacy generator members are null for this adapter, so it offers no pharmacy SQL.
TEST(UnitErpHydee, NoPharmacyOperations) {
  EXPECT_EQ(Hydee().PharmacyMarkSql, nullptr);
  EXPECT_EQ(Hydee().PharmacyQuerySql, nullptr);
}

TEST(AdapterForOrdinal, OrdinalsWithoutAdapter) {
  // Covers zero, small, negative and large ordinals. Only adapter is checked; variant is not.
  for (int ordinal : {0, 1, 15, -1, 255}) {
    SCOPED_TRACE(ordinal);
    EXPECT_EQ(AdapterForOrdinal(ordinal).adapter, nullptr);
  }
}

}  // namespace
}  // namespace tavelo
