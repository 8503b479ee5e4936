/*
 * Checks that the adapter reached through ordinal 6 builds exactly the expected SQL for each
 * operation, by comparing its output with text assembled here. Stock-in, stock-out and retail
 * sheets live in three header tables with matching detail tables, and inOutKind splits them
 * further. Unlike the other adapters tested, every header here ignores topCount. Line selects also
 * require the medicine to be both allowed and uploaded. Outgoing and returned lines negate
 * quantity and amount.
 */
#include <gtest/gtest.h>

#include "erp/ErpAdapter.h"
#include "erp/ExpectedSql.h"
#include "erp/UnitErpChainEnt.h"

namespace tavelo {
namespace {

// Non-fatal checks that ordinal 6 selects this unit with variant 0; the adapter is returned either
// way.
const ErpAdapter& Ce() {
  const AdapterChoice choice = AdapterForOrdinal(6);
  EXPECT_EQ(choice.adapter, &UnitErpChainEnt::Adapter());
  EXPECT_EQ(choice.variant, 0);
  return UnitErpChainEnt::Adapter();
}

// Expected guarded retire block for one table. It has no extra predicate, is dated by FDate, and
// is closed with "end;" inside the same block.
std::string RetireBlock(const std::string& t) {
  return "if (exists(select 1 from sysObjects where name = '" + t + "' and xtype='U'))" + nl + "begin" + nl +
         "update [" + t + "] set [taveloFlag]=-1, [taveloTime]=getdate() where isnull([taveloFlag],0)=0" +
         " and convert(varchar(10), FDate, 120) < '2020-03-01' " + nl + "end;" + nl;
}

TEST(UnitErpChainEnt, PrepareAndRetire) {
  EXPECT_EQ(Ce().PrepareSql(""), PrepareBlock("PchCheckIn") + PrepareBlock("PchReceive") + PrepareBlock("Retail"));
  EXPECT_EQ(Ce().MarkBeforeStartSql("2020-03-01", ""),
            RetireBlock("PchCheckIn") + RetireBlock("PchReceive") + RetireBlock("Retail"));
}

TEST(UnitErpChainEnt, MedicineQueryFilters) {
  // "where 1=1" lets every filter clause start with " and" whether or not another clause came
  // first.
  const std::string head =
      "SELECT b.medicineId as medicineId, a.[GoodsId] as medicineCode, isnull(a.[Name],a.[Alias]) as medicineName, "
      "(case isnull(a.[Alias],'') when '' then a.[Name] else a.[Alias] end) as medicineCommonName, "
      "a.[specs] as specification, a.[MakerName] as manufacturer, a.[unit1] as medicineUnit, "
      "isnull(b.allowFlag, 0) as allowFlag, b.allowTime as allowTime, isnull(b.uploadFlag,0) as uploadFlag, "
      "b.uploadTime as uploadTime, b.uploadNote as uploadNote, b.uploadBill as uploadBill" +
      nl + "from [Goodses] a with(nolock) left join taveloMedicine b with(nolock) on b.medicineCode=a.[GoodsId]" + nl +
      "where 1=1 ";
  const std::string tail = nl + "order by a.[GoodsId] " + nl;
  // The name filter searches Name, Pym and Alias with one pattern, and p arrives already quoted.
  auto name = [](const std::string& p) {
    return " and (a.[Name] like " + p + "      or a.[Pym] like " + p + "      or a.[Alias] like " + p + ")";
  };
  struct Case {
    const char* label;
    std::string code, name, maker, allow, upload, bill;
    std::string clauses;
  };
  // Blank fields add nothing. The code is an equality test with its quotes doubled, and typed
  // characters such as [ and _ reach the like pattern unchanged.
  const Case cases[] = {
      {"all empty", "", "", "", "", "", "", ""},
      {"blanks only", " ", " ", " ", " ", " ", " ", ""},
      {"name group of three columns", "", " 阿莫 ", "", "", "", "", name("'%阿莫%'")},
      {"every field, in order", "G'01", "gm", "maker", "1", "1", "0",
       " and a.[GoodsId]='G''01'" + name("'%gm%'") +
           " and a.[MakerName] like '%maker%' and b.[allowFlag] = '1' and b.[uploadFlag] = '1'"
           " and isnull(b.[uploadBill],0) = '0'"},
      {"wildcards typed by the user", "", "[a]_", "", "", "", "", name("'%[a]_%'")},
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
    EXPECT_EQ(Ce().MedicineQuerySql(m, 0), head + c.clauses + tail);
  }
}

TEST(UnitErpChainEnt, StockQuery) {
  // Stock rows join taveloMedicine directly on GoodsId, with no goods table between them; the code
  // filter doubles its quote.
  const std::string head =
      "SELECT 0 as stockId, b.medicineCode as medicineCode, b.medicineName as medicineName, "
      "b.medicineCommonName as medicineCommonName, b.specification as specification, b.manufacturer as manufacturer, "
      "b.medicineUnit as medicineUnit, sum(a.qty) as stockQuantity, 0 as uploadFlag, null as uploadTime, "
      "'' as uploadNote" +
      nl + "from [BatchPartStock] a with(nolock) inner join taveloMedicine b with(nolock) on b.medicineCode=a.[GoodsId]" +
      nl + "where b.allowFlag=1 ";
  const std::string tail = nl +
                           "group by b.medicineCode, b.medicineName, b.medicineCommonName, b.specification, "
                           "b.manufacturer, b.medicineUnit " +
                           nl + "order by b.medicineCode " + nl;
  EXPECT_EQ(Ce().StockQuerySql(TTaveloStock{}, 0), head + tail);
  TTaveloStock f;
  f.medicineCode = "G'1";
  EXPECT_EQ(Ce().StockQuerySql(f, 0), head + " and b.[medicineCode]='G''1'" + tail);
}

// Expected stock header. kindTest is empty for PchCheckIn and "a.[inOutKind]=58 and " for
// PchReceive, and only rows with transfer=1 are read.
std::string StockHeader(const std::string& idName, const std::string& table, const std::string& kindTest) {
  return " select 0 as " + idName +
         ", a.[billno] as sourceOrderCode, convert(varchar(19), a.[fdate], 120) as orderTime, "
         "a.[amount] as orderAmount, 0 as couponAmount, a.[amount] as payAmount" +
         nl + " from [" + table + "] a with(nolock)" + nl + " where isnull(a.[taveloFlag],0)=0 and " + kindTest +
         "a.[transfer]=1" + nl + " order by a.[billno]" + nl;
}

// Expected retail header; kind is 60 for sales and 10 for returns. Patient data comes from
// RecipeReg matched on PBillNo. Sex maps '' to '', the two listed values to 1 and 2, and anything
// else to 3.
std::string RetailHeader(const std::string& idName, const std::string& kind) {
  return " select 0 as " + idName +
         ", a.[billno] as sourceOrderCode, '' as pharmacyCode, '' as pharmacyName, "
         "convert(varchar(19), a.[fdate], 120) as orderTime, a.[amount] as orderAmount, 0 as couponAmount, "
         "a.[amount] as payAmount, isnull(b.[custLinkInfo], '') as patientMobile, isnull(b.[custName], '') as "
         "patientName, (case isnull(b.[Custsex], '') when '' then '' when '男' then 1 when '女' then 2 else 3 end) as "
         "patientSex, (case when b.[CustAge] is null then '' else b.[custAge] end) as patientAge" +
         nl + " from [Retail] a with(nolock) left join [RecipeReg] b with(nolock) on b.[BillNo]=a.[PBillNo]" + nl +
         " where isnull(a.[taveloFlag],0)=0 and a.[inOutKind]=" + kind + " and a.[transfer]=1" + nl +
         " order by a.[billno]" + nl;
}

TEST(UnitErpChainEnt, HeadersIgnoreTheRowLimit) {
  for (int top : {0, -1, 300}) {
    SCOPED_TRACE(top);
    TTaveloStockIn in;
    in.topCount = top;
    EXPECT_EQ(Ce().StockInHeaderSql(in), StockHeader("stockInId", "PchCheckIn", ""));
    TTaveloStockOut out;
    out.topCount = top;
    EXPECT_EQ(Ce().StockOutHeaderSql(out), StockHeader("stockOutId", "PchReceive", "a.[inOutKind]=58 and "));
    TTaveloSaleOrder sale;
    sale.topCount = top;
    EXPECT_EQ(Ce().SaleOrderHeaderSql(sale), RetailHeader("saleOrderId", "60"));
    TTaveloSaleOrderReturned ret;
    ret.topCount = top;
    EXPECT_EQ(Ce().SaleOrderReturnedHeaderSql(ret), RetailHeader("saleOrderReturnedId", "10"));
  }
}

// Expected lines of one billNo from a detail table. The goodses join d supplies Unit2 and Conv for
// the quantity and price expressions.
std::string Items(const std::string& table, const std::string& quantity, const std::string& price,
                  const std::string& total, const std::string& productionDate, const std::string& key) {
  return " select b.itemNo as itemNo, c.medicineCode as medicineCode, c.medicineName as medicineName, "
         "c.medicineCommonName as medicineCommonName, c.specification as specification, c.manufacturer as "
         "manufacturer, c.medicineUnit as medicineUnit, " +
         quantity + " as quantity, c.medicineUnit as unitName, " + price + " as unitPrice, " + total +
         " as totalPrice, b.[batchno] as batchNumber, " + productionDate + " as productionDate, " +
         OptDate("b.[validDate]") + " as expiringDate" + nl + " from [" + table + "] b with(nolock)" + nl +
         "inner join taveloMedicine c with(nolock) on c.medicineCode=b.[GoodsId]" + nl +
         "inner join goodses d with(nolock) on d.[goodsid]=b.[goodsId]" + nl + " where b.[billNo] = '" + key +
         "' and c.allowFlag=1 and c.uploadFlag=1 " + nl + " order by b.itemNo " + nl;
}

// Closes the quote left open at the end of predicateAndKey, so the key passed in must already have
// its quotes doubled.
std::string Mark(const std::string& table, const std::string& flag, const std::string& predicateAndKey) {
  return " update [" + table + "] set [taveloFlag]='" + flag +
         "', [taveloTime]=getdate() where isnull([taveloFlag],0)=0 " + predicateAndKey + "' " + nl;
}

// When a line's unit is the goods' Unit2, quantity is divided by Conv and price is multiplied by
// it. For retail, Qty 30 at price 0.5 with Conv 10 gives 3 at 5. The total stays b.Amount.
const std::string kQty = "(case when b.Unit=d.Unit2 then b.[Qty]/d.Conv else b.Qty end)";
const std::string kPurchasePrice = "(case when b.Unit=d.Unit2 then b.[UnTaxPrice]*d.[Conv] else b.price end)";
const std::string kRetailPrice = "(case when b.Unit=d.Unit2 then b.[price]*d.[Conv] else b.price end)";

TEST(UnitErpChainEnt, ItemsAndMarks) {
  TTaveloStockIn in;
  in.sourceOrderCode = "CI01";
  in.uploadFlag = "1";
  EXPECT_EQ(Ce().StockInItemSql(in, 0),
            Items("PchCheckInDtl", kQty, kPurchasePrice, "b.Amount", OptDate("b.[prodDate]"), "CI01"));
  EXPECT_EQ(Ce().StockInMarkSql(in), Mark("PchCheckIn", "1", "   and billNo = 'CI01"));

  TTaveloStockOut out;
  out.sourceOrderCode = "RC'02";
  out.uploadFlag = "-1";
  // Outgoing lines negate quantity and total with -1*, and only the stock-out mark adds
  // [inOutKind]=58.
  EXPECT_EQ(Ce().StockOutItemSql(out, 0),
            Items("PchReceiveDtl", "-1*" + kQty, kPurchasePrice, "-1*b.Amount", OptDate("b.[prodDate]"), "RC''02"));
  EXPECT_EQ(Ce().StockOutMarkSql(out), Mark("PchReceive", "-1", "   and [inOutKind]=58 and billNo = 'RC''02"));

  TTaveloSaleOrder sale;
  sale.sourceOrderCode = "LS03";
  sale.uploadFlag = "1";
  // Retail lines read no production date, so that column is the literal ''.
  EXPECT_EQ(Ce().SaleOrderItemSql(sale, 0), Items("RetailDtl", kQty, kRetailPrice, "b.Amount", "''", "LS03"));
  EXPECT_EQ(Ce().SaleOrderMarkSql(sale), Mark("Retail", "1", "   and inOutKind=60 and billNo = 'LS03"));

  TTaveloSaleOrderReturned ret;
  ret.sourceOrderCode = "LS'04";
  ret.uploadFlag = "1";
  EXPECT_EQ(Ce().SaleOrderReturnedItemSql(ret, 0),
            Items("RetailDtl", "-1*" + kQty, kRetailPrice, "-1*b.Amount", "''", "LS''04"));
  // Returns are marked in Retail under inOutKind=10, with the flag taken from uploadFlag.
  EXPECT_EQ(Ce().SaleOrderReturnedMarkSql(ret), Mark("Retail", "1", "   and inOutKind=10 and billNo = 'LS''04"));
}

TEST(UnitErpChainEnt, NoPharmacyOperations) {
  // This adapter must leave both pharmacy members null.
  EXPECT_EQ(Ce().PharmacyMarkSql, nullptr);
  EXPECT_EQ(Ce().PharmacyQuerySql, nullptr);
}

}  // namespace
}  // namespace tavelo
