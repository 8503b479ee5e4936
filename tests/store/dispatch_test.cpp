/*
 * Checks the dispatchers that turn an ERP descriptor's ordinal into source-database SQL. Each
 * dispatcher looks up the adapter for the ordinal and calls that adapter's operation of the same
 * name, passing the adapter's variant. A missing adapter or a missing operation gives empty text.
 * Several tests skip ordinals whose adapters are not built. The final test checks that two
 * ordinals share one adapter and differ only by variant.
 */
#include <gtest/gtest.h>

#include "erp/ErpAdapter.h"
#include "store/Dispatch.h"

namespace tavelo {
namespace {

// A descriptor of the ordinal with an unknown database kind: dispatchers do
// not look at the kind.
TTaveloErp Ordinal(int ordinal, const char* step = "") {
  // The kind table supplies the rest of the descriptor, and the ordinal is then forced in case the
  // table entry leaves it unset.
  TTaveloErp e = GetErpKind(ordinal);
  e.ordinal = static_cast<std::uint8_t>(ordinal);
  e.dbType = "whatever";
  e.prepareStep = step;
  return e;
}

// The quote in the source order code shows up doubled in the mark statement checked below
// ('RK''01').
TTaveloStockIn StockInDoc() {
  TTaveloStockIn d;
  d.stockInId = "17";
  d.sourceOrderCode = "RK'01";
  d.uploadFlag = "1";
  d.topCount = 300;
  return d;
}

// Every dispatcher of one ERP descriptor, by name.
std::vector<std::pair<std::string, std::string>> AllDispatched(const TTaveloErp& erp) {
  TTaveloMedicine m;
  m.medicineName = "阿莫";
  TTaveloStock s;
  s.medicineCode = "A1";
  TTaveloPharmacy p;
  p.pharmacyCode = "C1";
  p.uploadFlag = "1";
  TTaveloStockOut out;
  out.stockOutId = "3";
  out.sourceOrderCode = "CK1";
  out.uploadFlag = "1";
  TTaveloSaleOrder sale;
  sale.saleOrderId = "5";
  sale.sourceOrderCode = "LS1";
  sale.uploadFlag = "-1";
  TTaveloSaleOrderReturned ret;
  ret.saleOrderReturnedId = "6";
  ret.sourceOrderCode = "LS2";
  ret.uploadFlag = "1";
  return {
      {"PrepareSourceSql", PrepareSourceSql(erp)},
      {"MarkBeforeStartSourceSql", MarkBeforeStartSourceSql(erp, "2020-03-01")},
      {"MedicineSourceSql", MedicineSourceSql(erp, m)},
      {"StockSourceSql", StockSourceSql(erp, s)},
      {"PharmacyMarkSourceSql", PharmacyMarkSourceSql(erp, p)},
      {"PharmacySourceSql", PharmacySourceSql(erp, p)},
      {"StockInHeaderSourceSql", StockInHeaderSourceSql(erp, StockInDoc())},
      {"StockInItemSourceSql", StockInItemSourceSql(erp, StockInDoc())},
      {"StockInMarkSourceSql", StockInMarkSourceSql(erp, StockInDoc())},
      {"StockOutHeaderSourceSql", StockOutHeaderSourceSql(erp, out)},
      {"StockOutItemSourceSql", StockOutItemSourceSql(erp, out)},
      {"StockOutMarkSourceSql", StockOutMarkSourceSql(erp, out)},
      {"SaleOrderHeaderSourceSql", SaleOrderHeaderSourceSql(erp, sale)},
      {"SaleOrderItemSourceSql", SaleOrderItemSourceSql(erp, sale)},
      {"SaleOrderMarkSourceSql", SaleOrderMarkSourceSql(erp, sale)},
      {"SaleOrderReturnedHeaderSourceSql", SaleOrderReturnedHeaderSourceSql(erp, ret)},
      {"SaleOrderReturnedItemSourceSql", SaleOrderReturnedItemSourceSql(erp, ret)},
      {"SaleOrderReturnedMarkSourceSql", SaleOrderReturnedMarkSourceSql(erp, ret)},
  };
}

TEST(Dispatch, KindsWithoutAdapterGiveEmptyText) {
  // These ordinals sit outside or at the ends of the range that has adapters, so all 18
  // dispatchers must give an empty string.
  for (int ordinal : {0, 1, 15, 200}) {
    for (const auto& [name, sql] : AllDispatched(Ordinal(ordinal, "1")))
      EXPECT_EQ(sql, "") << name << " for ordinal " << ordinal;
  }
}

// Each dispatcher hands the record, unchanged, to the operation of the same
// name of the kind's adapter, with the kind's variant; compared with a direct
// call of that adapter for every ordinal that has one.
TEST(Dispatch, SameTextAsTheAdapterOperation) {
  TTaveloMedicine m;
  m.medicineName = "阿莫";
  TTaveloStock s;
  s.medicineCode = "A1";
  TTaveloSaleOrder sale;
  sale.saleOrderId = "5";
  sale.sourceOrderCode = "LS1";
  sale.uploadFlag = "-1";
  for (int ordinal = 2; ordinal <= 14; ++ordinal) {
    const AdapterChoice choice = AdapterForOrdinal(ordinal);
    // A null adapter means the ordinal has none yet, so there is nothing to compare with.
    if (!choice.adapter) continue;  // adapter not built yet
    SCOPED_TRACE("ordinal " + std::to_string(ordinal));
    const ErpAdapter& a = *choice.adapter;
    const TTaveloErp erp = Ordinal(ordinal, "1");
    // Adapter operations may be unset, and an unset one is taken as empty text, which is also what
    // the dispatcher returns for it.
    auto direct = [](auto op, auto... args) { return op ? op(args...) : std::string(); };
    // Prepare and mark-before-start receive the descriptor's step text ("1" here), while the query
    // operations receive the adapter's variant.
    EXPECT_EQ(PrepareSourceSql(erp), direct(a.PrepareSql, std::string("1")));
    EXPECT_EQ(MarkBeforeStartSourceSql(erp, "2020-03-01"),
              direct(a.MarkBeforeStartSql, std::string("2020-03-01"), std::string("1")));
    EXPECT_EQ(MedicineSourceSql(erp, m), direct(a.MedicineQuerySql, m, choice.variant));
    EXPECT_EQ(StockSourceSql(erp, s), direct(a.StockQuerySql, s, choice.variant));
    EXPECT_EQ(StockInItemSourceSql(erp, StockInDoc()), direct(a.StockInItemSql, StockInDoc(), choice.variant));
    EXPECT_EQ(StockInMarkSourceSql(erp, StockInDoc()), direct(a.StockInMarkSql, StockInDoc()));
    EXPECT_EQ(SaleOrderHeaderSourceSql(erp, sale), direct(a.SaleOrderHeaderSql, sale));
    EXPECT_EQ(SaleOrderItemSourceSql(erp, sale), direct(a.SaleOrderItemSql, sale, choice.variant));
  }
}

// For ordinal 9 only the medicine and stock queries have text; every document, mark and pharmacy
// dispatcher gives nothing.
TEST(Dispatch, VictopHasNoDocuments) {
  if (!AdapterForOrdinal(9).adapter) GTEST_SKIP() << "victop adapter not built yet";
  for (const auto& [name, sql] : AllDispatched(Ordinal(9, "1"))) {
    if (name == "MedicineSourceSql" || name == "StockSourceSql")
      EXPECT_NE(sql, "") << name;
    else
      EXPECT_EQ(sql, "") << name;
  }
}

TEST(Dispatch, PharmacyOnlyForTheWholesaleKind) {
  TTaveloPharmacy p;
  p.pharmacyCode = "C1";
  p.uploadFlag = "1";
  for (int ordinal = 0; ordinal <= 15; ++ordinal) {
    // Only the ordinal in kBusinessOrdinal may produce pharmacy SQL; every other ordinal from 0 to
    // 15 must give empty text.
    if (ordinal == kBusinessOrdinal) continue;
    EXPECT_EQ(PharmacyMarkSourceSql(Ordinal(ordinal), p), "") << ordinal;
    EXPECT_EQ(PharmacySourceSql(Ordinal(ordinal), p), "") << ordinal;
  }
}

TEST(Dispatch, NfkyStepsAndKeys) {
  // The MySQL adapter reads the descriptor's step.
  EXPECT_EQ(PrepareSourceSql(Ordinal(3, "201")),
            " alter table t_warehouse_instore add column taveloFlag int(11) default NULL; ");
  // With an empty step the prepare dispatcher yields nothing, and step 7 below does the same for
  // the mark-before-start text.
  EXPECT_EQ(PrepareSourceSql(Ordinal(3, "")), "");
  // The start date is compared as day text through DATE_FORMAT, so only rows created before that
  // day are marked -1.
  EXPECT_EQ(MarkBeforeStartSourceSql(Ordinal(3, "3"), "2021-01-01"),
            "update t_retail_order set taveloFlag=-1,taveloTime=sysdate() where ifnull(taveloFlag,0)=0 and "
            "status='A' and DATE_FORMAT(createDt,'%Y-%m-%d')< '2021-01-01'; ");
  EXPECT_EQ(MarkBeforeStartSourceSql(Ordinal(3, "7"), "2021-01-01"), "");
  // Items by the header id, marks by the document number.
  const std::string item = StockInItemSourceSql(Ordinal(3), StockInDoc());
  // Only the key clause is checked, so the rest of the item query may change without breaking this
  // test.
  EXPECT_NE(item.find(" where b.instoreId = '17' and b.bizStateflag=3 "), std::string::npos) << item;
  EXPECT_EQ(StockInMarkSourceSql(Ordinal(3), StockInDoc()),
            " update t_warehouse_instore set taveloFlag='1', taveloTime=sysdate() where ifnull(taveloFlag,0)=0     "
            "and bizStateFlag=3 and instoreType='10013001' and billNo = 'RK''01' \r\n");
}

}  // namespace
}  // namespace tavelo

namespace tavelo {
namespace {

// Ordinals 7 and 11 share one adapter and differ only by variant, 0 and 1. The dispatcher must
// pass the ordinal's own variant to that adapter.
TEST(Dispatch, VariantsOfTheSharedAdapters) {
  const AdapterChoice teeny = AdapterForOrdinal(7), pkid = AdapterForOrdinal(11), seaFly = AdapterForOrdinal(12);
  if (!teeny.adapter || !pkid.adapter || !seaFly.adapter) GTEST_SKIP() << "teenySoft/seaFly adapters not built yet";
  // Comparing the pointers proves that the two ordinals share one adapter object.
  EXPECT_EQ(teeny.adapter, pkid.adapter);
  EXPECT_EQ(teeny.variant, 0);
  EXPECT_EQ(pkid.variant, 1);
  EXPECT_EQ(seaFly.variant, 0);
  TTaveloSaleOrder sale;
  sale.saleOrderId = "5";
  sale.sourceOrderCode = "LS1";
  EXPECT_EQ(SaleOrderItemSourceSql(Ordinal(11), sale), pkid.adapter->SaleOrderItemSql(sale, 1));
  EXPECT_EQ(SaleOrderItemSourceSql(Ordinal(7), sale), teeny.adapter->SaleOrderItemSql(sale, 0));
}

}  // namespace
}  // namespace tavelo
