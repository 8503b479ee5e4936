// `tavelo-push sql` for the adapter operations.
#include <gtest/gtest.h>

#include "support/RunTool.h"
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>

#include "cli/SqlCommand.h"
#include "erp/ErpAdapter.h"

namespace tavelo {
namespace {

using Result = testing::ToolResult;
using testing::RunTool;

// Compares the names exposed by cli::AdapterBuilders with the eighteen expected operations.
// Comparing std::sets ignores order, so only a missing or an extra name fails the test.
TEST(AdapterSqlCommand, EveryOperationByName) {
  const std::set<std::string> expected = {
      "PrepareSql",       "MarkBeforeStartSql",       "MedicineQuerySql",           "StockQuerySql",
      "PharmacyMarkSql",  "PharmacyQuerySql",         "StockInMarkSql",             "StockInHeaderSql",
      "StockInItemSql",   "StockOutMarkSql",          "StockOutHeaderSql",          "StockOutItemSql",
      "SaleOrderMarkSql", "SaleOrderHeaderSql",       "SaleOrderItemSql",           "SaleOrderReturnedMarkSql",
      "SaleOrderReturnedHeaderSql", "SaleOrderReturnedItemSql"};
  std::set<std::string> names;
  // A name registered twice collapses into one set entry, so this check cannot catch duplicates.
  for (const auto& e : cli::AdapterBuilders()) names.insert(e.name);
  EXPECT_EQ(names, expected);
}

// Line separator that the expected SQL puts after each statement and keyword block.
const std::string nl = "\r\n";

// Expected MarkBeforeStartSql text for ordinal 4. Each table is guarded by an existence check.
// Unflagged rows dated before the date get taveloFlag -1: two billcode groups in u_accept_m by
// createTime, and u_sale_m by accDate.
std::string HydeeRetire(const std::string& date) {
  auto upd = [](const std::string& t) {
    return "update [" + t + "] set [taveloFlag]=-1, [taveloTime]=getdate() where isnull([taveloFlag],0)=0";
  };
  return "if (exists(select 1 from sysObjects where name = 'u_accept_m' and xtype='U'))" + nl + "begin" + nl +
         upd("u_accept_m") + " and billcode='ACC' and convert(varchar(10), createTime, 120) < '" + date + "' " + nl +
         upd("u_accept_m") + " and billcode='REJ' and convert(varchar(10), createTime, 120) < '" + date + "' " + nl +
         "end;" + nl + "if (exists(select 1 from sysObjects where name = 'u_sale_m' and xtype='U'))" + nl + "begin" +
         nl + upd("u_sale_m") + " and convert(varchar(10), accDate, 120) < '" + date + "' " + nl + "end;" + nl;
}

TEST(AdapterSqlCommand, StartDateDefaultsToTheConfiguredOne) {
  // With no --set, the start date comes from configuration, and the expected text assumes
  // 2020-03-01.
  Result r = RunTool("sql MarkBeforeStartSql --erp 4");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, HydeeRetire("2020-03-01"));
  r = RunTool("sql MarkBeforeStartSql --erp 4 --set startDate=2021-06-30");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, HydeeRetire("2021-06-30"));
  // startDate belongs to this builder only.
  EXPECT_EQ(RunTool("sql PrepareSql --erp 4 --set startDate=2021-06-30").status, 2);
}

TEST(AdapterSqlCommand, VariantAndRecordFieldsReachTheAdapter) {
  // ordinal 11: teenySoft with variant 1, lines by the numeric product id.
  Result r = RunTool("sql StockInItemSql --erp 11 --set stockInId=5 --set \"sourceOrderCode=ignored\"");
  EXPECT_EQ(r.status, 0);
  // Ordinal 11 joins lines on p_id cast to text and selects them by stockInId. The sourceOrderCode
  // passed in is set but never shows up in the output.
  EXPECT_NE(r.out.find("c.medicineCode=cast(b.p_id as varchar(100))"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" where b.[billId] = '5' and c.allowFlag=1 "), std::string::npos) << r.out;
  // ordinal 7: the same adapter with variant 0.
  r = RunTool("sql StockInItemSql --erp 7 --set stockInId=5");
  // Variant 0 of the same adapter joins through products on class_id instead of p_id.
  EXPECT_NE(r.out.find("inner join taveloMedicine c with(nolock) on c.medicineCode=d.[class_id]"), std::string::npos)
      << r.out;

  r = RunTool("sql SaleOrderHeaderSql --erp 10 --set topCount=300");
  EXPECT_EQ(r.status, 0);
  // rfind with position 0 works as a starts-with test: topCount=300 must open the header with "top
  // 300".
  EXPECT_EQ(r.out.rfind(" select  top 300 a.[billId] as saleOrderId, ", 0), 0u) << r.out;

  r = RunTool("sql PharmacyMarkSql --erp 10 --set \"pharmacyCode=C'1\"");
  // The quote in C'1 is doubled to C''1 inside the generated literal.
  EXPECT_EQ(r.out,
            " update [clients] set taveloFlag=1, taveloTime=getdate() where cast([client_id] as varchar(100))= 'C''1'");
}

TEST(AdapterSqlCommand, EmptyTextWithoutAdapterOrOperation) {
  // Each argument list here lacks either an adapter for its ordinal or the requested operation, or
  // has no --erp at all. Each must print nothing and still exit 0.
  for (const char* args : {"sql StockInHeaderSql --erp 0", "sql StockInHeaderSql --erp 1",
                           "sql StockInHeaderSql --erp 15", "sql PharmacyQuerySql --erp 4", "sql PrepareSql"}) {
    const Result r = RunTool(args);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_EQ(r.out, "") << args;
  }
}

}  // namespace
}  // namespace tavelo
