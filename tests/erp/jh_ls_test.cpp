// The xtd (ordinal 2) and shb (ordinal 5) adapters share the JH/LS schema.
#include <gtest/gtest.h>

#include "erp/ErpAdapter.h"
#include "erp/ExpectedSql.h"

namespace tavelo {
namespace {

// Expected retire update for one table. An empty predicate adds no " and " part, leaving only the
// RQ date test, which compares RQ in yyyy-mm-dd form against date.
std::string Retire(const std::string& t, const std::string& predicate, const std::string& date) {
  return "update [" + t + "] set [taveloFlag]=-1, [taveloTime]=getdate() where isnull([taveloFlag],0)=0" +
         (predicate.empty() ? "" : " and " + predicate) + " and convert(varchar(10), RQ, 120) < '" + date + "' ";
}

// What tells the two adapters apart.
struct Schema {
  // Passed to AdapterForOrdinal, and also picks the name shown by PrintTo and the instantiation
  // below.
  int ordinal;
  std::string receiptType;  // LX of a receipt
  // The two schemas differ only in whether SPBH is bracketed.
  std::string medicineJoin;
  // Prefixes to which the tests append the quoted value. nameFilter2 leaves the closing ')' for
  // the test to add.
  std::string codeFilter, nameFilter1, nameFilter2, makerFilter;
  std::string stockQty, stockTable, stockWhere, stockGroupBy, stockOrderBy;
  // Header where clauses, plus mark predicates that end at the opening quote of the bill key.
  std::string inWhere, outWhere, inMark, outMark, saleWhere, returnWhere;
};

// Test names and messages show the kind, not the bytes of the record.
void PrintTo(const Schema& schema, std::ostream* out) { *out << (schema.ordinal == 2 ? "xtd" : "shb"); }

// Stock comes from KCPCH summing PCSL and also requires uploadBill=1. Receipts and their returns
// are told apart by LX with isSH=1, and both mark predicates repeat the LX test. Sales require
// complete=1.
const Schema kXtd = {
    2,
    "进货",
    "from [sp] a with(nolock) left join taveloMedicine b with(nolock) on b.medicineCode=a.SPBH",
    " and a.SPBH=",
    " and (a.SPMC like ",
    "      or a.TYMC like ",
    " and a.CJ like ",
    "sum(a.[PCSL])",
    "KCPCH",
    "where b.uploadBill=1  and b.allowFlag=1 ",
    "group by b.medicineCode, b.medicineName, b.medicineCommonName, b.specification, b.manufacturer, b.medicineUnit ",
    "order by b.medicineCode ",
    "isnull(a.[taveloFlag],0)=0 and a.[LX]='进货' and a.[isSH]=1",
    "isnull(a.[taveloFlag],0)=0 and a.[LX]='退货' and a.[isSH]=1",
    "    and LX='进货' and [JHDH] = '",
    "    and LX='退货' and [JHDH] = '",
    "isnull(a.[taveloFlag],0)=0 and a.[ZSL]>=0 and a.[complete]=1",
    "isnull(a.[taveloFlag],0)=0 and a.[ZSL]<0 and a.[complete]=1",
};

// Stock comes from KC summing HWSL, with no uploadBill test. Stock-in needs zsl>0, while stock-out
// takes the other LX value or receipts with zsl<0, so a receipt with zsl=0 falls into neither.
// Marks match on JHDH only.
const Schema kShb = {
    5,
    "进货验收",
    "from [sp] a with(nolock) left join taveloMedicine b with(nolock) on b.medicineCode=a.[SPBH]",
    " and a.[SPBH]=",
    " and (a.[SPMC] like ",
    "      or a.[TYMC] like ",
    " and a.[CJ] like ",
    "sum(a.[HWSL])",
    "KC",
    "where b.allowFlag=1 ",
    "group by b.[medicineCode], b.medicineName, b.medicineCommonName, b.specification, b.manufacturer, "
    "b.medicineUnit ",
    "order by b.[medicineCode] ",
    "isnull(a.[taveloFlag],0)=0 and a.[LX]='进货验收' and a.[zsl]>0",
    "isnull(a.[taveloFlag],0)=0 and (a.[LX]='退货' or (a.[LX]='进货验收' and a.[zsl]<0))",
    "    and [JHDH] = '",
    "    and [JHDH] = '",
    "isnull(a.[taveloFlag],0)=0 and a.[ZSL]>=0",
    "isnull(a.[taveloFlag],0)=0 and a.[ZSL]<0",
};

// s is bound from GetParam when each test is constructed. erp() resolves the adapter again on
// every call and expects variant 0; PrepareAndRetire asserts the adapter is non-null before using
// it.
class JhLs : public ::testing::TestWithParam<Schema> {
 protected:
  const Schema& s = GetParam();
  const ErpAdapter& erp() const {
    const AdapterChoice c = AdapterForOrdinal(s.ordinal);
    EXPECT_EQ(c.variant, 0);
    return *c.adapter;
  }
};

TEST_P(JhLs, PrepareAndRetire) {
  ASSERT_NE(AdapterForOrdinal(s.ordinal).adapter, nullptr);
  // Prepares JH first, then LS.
  EXPECT_EQ(erp().PrepareSql(""), PrepareBlock("JH") + PrepareBlock("LS"));
  // JH gets two retire updates, one for the schema's receipt type and one for the other LX value.
  // LS gets one update with no LX predicate. Each block is guarded by its own sysObjects check.
  EXPECT_EQ(erp().MarkBeforeStartSql("2020-03-01", ""),
            "if (exists(select 1 from sysObjects where name = 'JH' and xtype='U'))" + nl + "begin" + nl +
                Retire("JH", "LX='" + s.receiptType + "'", "2020-03-01") + nl +
                Retire("JH", "LX='退货'", "2020-03-01") + nl + "end;" + nl +
                "if (exists(select 1 from sysObjects where name = 'LS' and xtype='U'))" + nl + "begin" + nl +
                Retire("LS", "", "2020-03-01") + nl + "end;" + nl);
}

TEST_P(JhLs, MedicineQuery) {
  const std::string head =
      "SELECT b.medicineId as medicineId, a.[SPBH] as medicineCode, a.[SPMC] as medicineName, "
      "a.[TYMC] as medicineCommonName, a.[GG] as specification, a.[CJ] as manufacturer, a.[DW] as medicineUnit, "
      "isnull(b.allowFlag, 0) as allowFlag, b.allowTime as allowTime, isnull(b.uploadFlag,0) as uploadFlag, "
      "b.uploadTime as uploadTime, b.uploadNote as uploadNote, b.uploadBill as uploadBill" +
      nl + s.medicineJoin + nl + "where 1=1 ";
  const std::string tail = nl + "order by a.[SPBH] " + nl;
  // A name made only of spaces counts as blank and adds no clause.
  TTaveloMedicine none;
  none.medicineName = "   ";
  EXPECT_EQ(erp().MedicineQuerySql(none, 0), head + tail);
  TTaveloMedicine f;
  f.medicineCode = "01'";
  f.medicineName = "阿莫";
  f.manufacturer = "%";
  f.allowFlag = "1";
  f.uploadFlag = "1";
  f.uploadBill = "0";
  // codeFilter ends in "=", so the literal follows with no space. "01'" becomes '01''', and a bare
  // "%" is wrapped as '%%%'. The clause order matches the other adapter's.
  EXPECT_EQ(erp().MedicineQuerySql(f, 0), head + s.codeFilter + "'01'''" + s.nameFilter1 + "'%阿莫%'" +
                                              s.nameFilter2 + "'%阿莫%')" + s.makerFilter + "'%%%'" +
                                              " and b.[allowFlag] = '1'" + " and b.[uploadFlag] = '1'" +
                                              " and isnull(b.[uploadBill],0) = '0'" + tail);
}

TEST_P(JhLs, StockQuery) {
  TTaveloStock f;
  f.manufacturer = " x ";
  // The ERP stock table joins SP on SPID, then taveloMedicine on SPBH. The maker ' x ' is trimmed
  // to x and appended straight after stockWhere, which already ends in a space.
  EXPECT_EQ(erp().StockQuerySql(f, 0),
            "SELECT 0 as stockId, b.medicineCode as medicineCode, b.medicineName as medicineName, "
            "b.medicineCommonName as medicineCommonName, b.specification as specification, b.manufacturer as "
            "manufacturer, b.medicineUnit as medicineUnit, " +
                s.stockQty + " as stockQuantity, 0 as uploadFlag, null as uploadTime, '' as uploadNote" + nl +
                "from [" + s.stockTable + "] a with(nolock) inner join [SP] c with(nolock) on c.[SPID]=a.[SPID]" + nl +
                "inner join taveloMedicine b with(nolock) on b.medicineCode=c.[SPBH]" + nl + s.stockWhere +
                " and b.[manufacturer] like '%x%'" + nl + s.stockGroupBy + nl + s.stockOrderBy + nl);
}

// Used for both stock-in and stock-out, which differ only in the where clause. orderAmount comes
// from JSHJ, and coupon and pay are fixed at 0.
std::string PurchaseHeader(const std::string& idName, const std::string& where) {
  return " select 0 as " + idName +
         ", a.[JHDH] as sourceOrderCode, convert(varchar(19), a.[RQ], 120) as orderTime, JSHJ as orderAmount, "
         "0 as couponAmount, 0 as payAmount" +
         nl + " from [JH] a with(nolock)" + nl + " where " + where + nl + " order by a.[JHDH]" + nl;
}

// Quantity and total go through abs so that stock-out lines with negative values report positive
// numbers; unitPrice (taxDJ) does not.
std::string PurchaseItems(const std::string& key) {
  return " select b.ZBH as itemNo, c.medicineCode as medicineCode, c.medicineName as medicineName, "
         "c.medicineCommonName as medicineCommonName, c.specification as specification, c.manufacturer as "
         "manufacturer, c.medicineUnit as medicineUnit, abs(b.[SL]) as quantity, c.medicineUnit as unitName, "
         "b.[taxDJ] as unitPrice, abs(b.[totalJE]) as totalPrice, b.[PCH] as batchNumber, " +
         OptDate("b.[PHRQ]") + " as productionDate, " + OptDate("b.[YXQZ]") + " as expiringDate" + nl +
         " from [JHM] b with(nolock) inner join sp d with(nolock) on d.[spid]=b.[spid]" + nl +
         "inner join taveloMedicine c with(nolock) on c.medicineCode=d.[spbh]" + nl + " where b.[JHDH] = '" + key +
         "' and c.allowFlag=1 and c.uploadFlag=1 " + nl + " order by b.ZBH " + nl;
}

// predicate must end at an opening quote, because the key and the closing quote are appended after
// it.
std::string Mark(const std::string& table, const std::string& flag, const std::string& predicate,
                 const std::string& key) {
  return " update [" + table + "] set [taveloFlag]='" + flag +
         "', [taveloTime]=getdate() where isnull([taveloFlag],0)=0 " + predicate + key + "' " + nl;
}

TEST_P(JhLs, StockInAndStockOut) {
  TTaveloStockIn in;
  in.topCount = 300;  // not honoured here
  in.sourceOrderCode = "JH'01";
  in.uploadFlag = "1";
  EXPECT_EQ(erp().StockInHeaderSql(in), PurchaseHeader("stockInId", s.inWhere));
  EXPECT_EQ(erp().StockInItemSql(in, 0), PurchaseItems("JH''01"));
  // The key "JH'01" is doubled the same way in both the line query and the mark.
  EXPECT_EQ(erp().StockInMarkSql(in), Mark("JH", "1", s.inMark, "JH''01"));

  TTaveloStockOut out;
  out.sourceOrderCode = "JH02";
  out.uploadFlag = "-1";
  EXPECT_EQ(erp().StockOutHeaderSql(out), PurchaseHeader("stockOutId", s.outWhere));
  EXPECT_EQ(erp().StockOutItemSql(out, 0), PurchaseItems("JH02"));
  EXPECT_EQ(erp().StockOutMarkSql(out), Mark("JH", "-1", s.outMark, "JH02"));
}

// The retail header reads orderAmount from YSHJ and fixes coupon and pay at 0. Members come from
// VIP through a left join on HYID.
std::string RetailHeader(const std::string& idName, const std::string& where) {
  return " select 0 as " + idName +
         ", a.[DH] as sourceOrderCode, '' as pharmacyCode, '' as pharmacyName, convert(varchar(19), a.[RQ], 120) as "
         "orderTime, YSHJ as orderAmount, 0 as couponAmount, 0 as payAmount, isnull(b.[tel], '') as patientMobile, "
         "isnull(b.[name], '') as patientName, "
         "(case isnull(b.[gender], '') when '' then '' when '男' then 1 when '女' then 2 else 3 end) as patientSex, "
         "(case when b.[birthday] is null then '' else cast(DATEDIFF(yy, b.[birthday], getdate()) as varchar(30)) end)"
         " as patientAge" +
         nl + " from [LS] a with(nolock) left join [VIP] b with(nolock) on b.[HYID]=a.[HYID]" + nl + " where " + where +
         nl + " order by a.[DH]" + nl;
}

// Retail lines report abs quantities and totals, and leave both dates ''.
std::string RetailItems(const std::string& key) {
  return " select b.ZBH as itemNo, c.medicineCode as medicineCode, c.medicineName as medicineName, "
         "c.medicineCommonName as medicineCommonName, c.specification as specification, c.manufacturer as "
         "manufacturer, c.medicineUnit as medicineUnit, abs(b.[SL]) as quantity, c.medicineUnit as unitName, "
         "b.[DJ] as unitPrice, abs(b.[YSJE]) as totalPrice, b.[PCH] as batchNumber, '' as productionDate, "
         "'' as expiringDate" +
         nl + " from [LSMC] b with(nolock) inner join sp d with(nolock) on d.[spid]=b.[spid]" + nl +
         "inner join taveloMedicine c with(nolock) on c.medicineCode=d.[spbh]" + nl + " where b.[DH] = '" + key +
         "' and c.allowFlag=1 and c.uploadFlag=1 " + nl + " order by b.ZBH " + nl;
}

TEST_P(JhLs, SaleAndSaleReturn) {
  TTaveloSaleOrder sale;
  sale.topCount = 300;
  sale.sourceOrderCode = "LS1";
  sale.uploadFlag = "1";
  EXPECT_EQ(erp().SaleOrderHeaderSql(sale), RetailHeader("saleOrderId", s.saleWhere));
  EXPECT_EQ(erp().SaleOrderItemSql(sale, 0), RetailItems("LS1"));
  // Both schemas use the same DH mark predicate. Sales are marked '1' and returns '-1'.
  EXPECT_EQ(erp().SaleOrderMarkSql(sale), Mark("LS", "1", "    and [DH] = '", "LS1"));

  TTaveloSaleOrderReturned ret;
  ret.sourceOrderCode = "LS'2";
  ret.uploadFlag = "-1";
  EXPECT_EQ(erp().SaleOrderReturnedHeaderSql(ret), RetailHeader("saleOrderReturnedId", s.returnWhere));
  EXPECT_EQ(erp().SaleOrderReturnedItemSql(ret, 0), RetailItems("LS''2"));
  EXPECT_EQ(erp().SaleOrderReturnedMarkSql(ret), Mark("LS", "-1", "    and [DH] = '", "LS''2"));
}

TEST_P(JhLs, NoPharmacyOperations) {
  // Neither schema provides pharmacy generators.
  EXPECT_EQ(erp().PharmacyMarkSql, nullptr);
  EXPECT_EQ(erp().PharmacyQuerySql, nullptr);
}

// Runs every JhLs test once per schema. The name generator calls any ordinal other than 2 "shb",
// matching PrintTo.
INSTANTIATE_TEST_SUITE_P(Adapters, JhLs, ::testing::Values(kXtd, kShb),
                         [](const ::testing::TestParamInfo<Schema>& info) {
                           return info.param.ordinal == 2 ? std::string("xtd") : std::string("shb");
                         });

}  // namespace
}  // namespace tavelo
