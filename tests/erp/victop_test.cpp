/*
 * Checks the SQL that the ERP adapter picked by ordinal 9 builds for catalogue and stock queries,
 * and that its other operation slots are null. Each query test compares the whole text against a
 * fixed head, the filter clauses and a fixed tail, so any change to spacing or line endings breaks
 * it. The dispatch test then checks that the log store's free functions agree with the adapter's
 * own methods for this kind.
 */
#include <gtest/gtest.h>

#include "erp/ErpAdapter.h"
#include "erp/UnitErpVictop.h"
#include "store/Dispatch.h"

namespace tavelo {
namespace {

// The adapter joins head, clauses and tail with CRLF, so the expected texts must use it too.
const std::string nl = "\r\n";

// Fails the calling test, without aborting it, if ordinal 9 resolves to another adapter or to a
// non-zero variant, and still returns the adapter so the comparison runs.
const ErpAdapter& Vt() {
  const AdapterChoice choice = AdapterForOrdinal(9);
  EXPECT_EQ(choice.adapter, &UnitErpVictop::Adapter());
  EXPECT_EQ(choice.variant, 0);
  return UnitErpVictop::Adapter();
}

TEST(UnitErpVictop, MedicineQueryFilters) {
  const std::string head =
      "SELECT b.medicineId as medicineId, a.[MatCode] as medicineCode, "
      "isnull(a.[matname],a.[generalname]) as medicineName, isnull(a.[generalname],a.[matname]) as "
      "medicineCommonName, a.[packagecode] as specification, a.[prodManufaName] as manufacturer, "
      "a.[BaseUOM] as medicineUnit, isnull(b.allowFlag, 0) as allowFlag, b.allowTime as allowTime, "
      "isnull(b.uploadFlag,0) as uploadFlag, b.uploadTime as uploadTime, b.uploadNote as uploadNote, "
      "b.uploadBill as uploadBill" +
      nl + "from [imatgeneral] a with(nolock) left join taveloMedicine b with(nolock) on b.medicineCode=a.[MatCode]" +
      nl + "where 1=1 ";
  const std::string tail = nl + "order by a.[MatCode] " + nl;
  // The name filter is one parenthesised OR over four columns, with the same pattern repeated and
  // six spaces before each "or".
  auto name = [](const std::string& p) {
    return " and (a.[matname] like " + p + "      or a.[zjm] like " + p + "      or a.[genzjm] like " + p +
           "      or a.[generalname] like " + p + ")";
  };
  struct Case {
    const char* label;
    std::string code, name, maker, allow, upload, bill;
    std::string clauses;
  };
  // Fields are trimmed before use, so whitespace or a tab alone adds no clause. A single quote is
  // doubled: "x'y" becomes '%x''y%'. Clauses follow the order code, name, maker, allow, upload,
  // bill. An underscore is kept as typed inside the pattern.
  const Case cases[] = {
      {"all empty", "", "", "", "", "", "", ""},
      {"blanks only", "   ", " ", " ", "\t", " ", " ", ""},
      {"name group of four columns", "", " 阿莫 ", "", "", "", "", name("'%阿莫%'")},
      {"every field, in order", "M1", "x'y", " maker ", "0", "0", "0",
       " and a.[MatCode]='M1'" + name("'%x''y%'") +
           " and a.[prodManufaName] like '%maker%' and b.[allowFlag] = '0' and b.[uploadFlag] = '0'"
           " and isnull(b.[uploadBill],0) = '0'"},
      {"wildcards typed by the user", "", "_", "", "", "", "", name("'%_%'")},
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
    // The second argument is 0 in every call here.
    EXPECT_EQ(Vt().MedicineQuerySql(m, 0), head + c.clauses + tail);
  }
}

// The stock query matches the catalogue code against a[p_id] cast to varchar(100), and it always
// starts from "where b.allowFlag=1".
TEST(UnitErpVictop, StockQueryCastsTheNumericId) {
  const std::string head =
      "SELECT 0 as stockId, b.medicineCode as medicineCode, b.medicineName as medicineName, "
      "b.medicineCommonName as medicineCommonName, b.specification as specification, b.manufacturer as manufacturer, "
      "b.medicineUnit as medicineUnit, sum(a.PhysicalStock) as stockQuantity, 0 as uploadFlag, null as uploadTime, "
      "'' as uploadNote" +
      nl +
      "from [iMatTNStorage] a with(nolock) inner join taveloMedicine b with(nolock) on "
      "b.medicineCode=cast(a.[p_id] as varchar(100))" +
      nl + "where b.allowFlag=1 ";
  const std::string tail = nl +
                           "group by b.medicineCode, b.medicineName, b.medicineCommonName, b.specification, "
                           "b.manufacturer, b.medicineUnit " +
                           nl + "order by b.medicineCode " + nl;
  // An empty filter adds nothing between the fixed head and the group-by tail.
  EXPECT_EQ(Vt().StockQuerySql(TTaveloStock{}, 0), head + tail);
  TTaveloStock f;
  f.medicineCode = " 12 ";
  f.medicineName = "a'";
  // " 12 " is trimmed to an exact match, and "a'" becomes the pattern '%a''%' over the two name
  // columns.
  EXPECT_EQ(Vt().StockQuerySql(f, 0), head + " and b.[medicineCode]='12'" + " and (b.[medicineName] like '%a''%'" +
                                          "      or b.[medicineCommonName] like '%a''%')" + tail);
}

// Catalogue and stock only: no preparation, no retiring, no documents, no
// pharmacies. An empty slot is the empty text: there is nothing to run.
TEST(UnitErpVictop, EveryOtherOperationIsEmpty) {
  const ErpAdapter& a = Vt();
  EXPECT_EQ(a.PrepareSql, nullptr);
  EXPECT_EQ(a.MarkBeforeStartSql, nullptr);
  EXPECT_EQ(a.PharmacyMarkSql, nullptr);
  EXPECT_EQ(a.PharmacyQuerySql, nullptr);
  EXPECT_EQ(a.StockInMarkSql, nullptr);
  EXPECT_EQ(a.StockInHeaderSql, nullptr);
  EXPECT_EQ(a.StockInItemSql, nullptr);
  EXPECT_EQ(a.StockOutMarkSql, nullptr);
  EXPECT_EQ(a.StockOutHeaderSql, nullptr);
  EXPECT_EQ(a.StockOutItemSql, nullptr);
  EXPECT_EQ(a.SaleOrderMarkSql, nullptr);
  EXPECT_EQ(a.SaleOrderHeaderSql, nullptr);
  EXPECT_EQ(a.SaleOrderItemSql, nullptr);
  EXPECT_EQ(a.SaleOrderReturnedMarkSql, nullptr);
  EXPECT_EQ(a.SaleOrderReturnedHeaderSql, nullptr);
  EXPECT_EQ(a.SaleOrderReturnedItemSql, nullptr);
}

// Through the log store's dispatch the empty slots are empty texts, and only
// the wholesale kind answers the pharmacy requests.
TEST(UnitErpVictop, DispatchGivesEmptyTextsForDocuments) {
  const TTaveloErp victop = GetErpKind(9);
  TTaveloStockIn in;
  in.sourceOrderCode = "X";
  in.uploadFlag = "1";
  TTaveloStockOut out;
  out.sourceOrderCode = "X";
  TTaveloSaleOrder sale;
  sale.topCount = 300;
  sale.sourceOrderCode = "X";
  TTaveloSaleOrderReturned ret;
  ret.sourceOrderCode = "X";
  // Each input has sourceOrderCode and some have uploadFlag or topCount set, so the texts come
  // back empty even with filters present.
  const std::string texts[] = {
      PrepareSourceSql(victop),
      MarkBeforeStartSourceSql(victop, "2020-03-01"),
      PharmacyMarkSourceSql(victop, TTaveloPharmacy{}),
      PharmacySourceSql(victop, TTaveloPharmacy{}),
      StockInHeaderSourceSql(victop, in),
      StockInItemSourceSql(victop, in),
      StockInMarkSourceSql(victop, in),
      StockOutHeaderSourceSql(victop, out),
      StockOutItemSourceSql(victop, out),
      StockOutMarkSourceSql(victop, out),
      SaleOrderHeaderSourceSql(victop, sale),
      SaleOrderItemSourceSql(victop, sale),
      SaleOrderMarkSourceSql(victop, sale),
      SaleOrderReturnedHeaderSourceSql(victop, ret),
      SaleOrderReturnedItemSourceSql(victop, ret),
      SaleOrderReturnedMarkSourceSql(victop, ret),
  };
  for (const std::string& text : texts) EXPECT_EQ(text, "");
  // For the two filled slots, dispatch gives the same text as calling the adapter directly.
  EXPECT_EQ(MedicineSourceSql(victop, TTaveloMedicine{}), Vt().MedicineQuerySql(TTaveloMedicine{}, 0));
  EXPECT_EQ(StockSourceSql(victop, TTaveloStock{}), Vt().StockQuerySql(TTaveloStock{}, 0));

  for (int ordinal : {6, 8, 13, 14}) {
    SCOPED_TRACE(ordinal);
    TTaveloPharmacy p;
    p.pharmacyCode = "C1";
    p.uploadFlag = "1";
    EXPECT_EQ(PharmacyMarkSourceSql(GetErpKind(ordinal), p), "");
    EXPECT_EQ(PharmacySourceSql(GetErpKind(ordinal), p), "");
    // Preparation is not empty for these kinds, so the empty preparation text for ordinal 9 comes
    // from its null slot rather than from dispatch as a whole.
    EXPECT_NE(PrepareSourceSql(GetErpKind(ordinal)), "");
  }
}

}  // namespace
}  // namespace tavelo
