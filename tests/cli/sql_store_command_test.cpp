/*
 * Checks the `sql` subcommand on the log-store builders. The help text must list every builder
 * name, and selected builders must print exactly the expected SQL for a given ERP number and --set
 * overrides. RunTool returns the exit status and the captured output of each run. An option that
 * the chosen builder does not accept makes the run exit with status 2, while a record field such
 * as topCount is accepted.
 */
#include <gtest/gtest.h>

#include "support/RunTool.h"
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

using Result = tavelo::testing::ToolResult;
using tavelo::testing::RunTool;

// If the help run fails, the test stops here once instead of reporting every name that follows.
TEST(SqlCommandStore, EveryLogStoreBuilderIsListed) {
  const Result help = RunTool("sql --help");
  ASSERT_EQ(help.status, 0);
  // Each name is searched with two leading spaces and a trailing newline, so it matches only as a
  // complete entry and never as part of a longer name.
  for (const char* name :
       {"ConfigTableSql", "MedicineTableSql", "StockTableSql", "StockInTableSql", "StockOutTableSql",
        "SaleOrderTableSql", "SaleOrderReturnedTableSql", "PharmacyTableSql", "ColumnWorkProcedureSql",
        "PrepareSourceSql", "MarkBeforeStartSourceSql", "MedicineAllowSql", "MedicineUploadedSql",
        "MedicineLogQuerySql", "MedicineSourceSql", "StockLogInsertSql", "StockLogQuerySql", "StockSourceSql",
        "PharmacyAllowSql", "PharmacyUploadedSql", "PharmacyLogQuerySql", "PharmacyMarkSourceSql",
        "PharmacySourceSql", "StockInHeaderSourceSql", "StockInItemSourceSql", "StockInMarkSourceSql",
        "StockInLogInsertSql", "StockInLogQuerySql", "StockOutHeaderSourceSql", "StockOutItemSourceSql",
        "StockOutMarkSourceSql", "StockOutLogInsertSql", "StockOutLogQuerySql", "SaleOrderHeaderSourceSql",
        "SaleOrderItemSourceSql", "SaleOrderMarkSourceSql", "SaleOrderLogInsertSql", "SaleOrderLogQuerySql",
        "SaleOrderReturnedHeaderSourceSql", "SaleOrderReturnedItemSourceSql", "SaleOrderReturnedMarkSourceSql",
        "SaleOrderReturnedLogInsertSql", "SaleOrderReturnedLogQuerySql", "LogIndexSql", "LogIndexExistsSql"})
    EXPECT_NE(help.out.find(std::string("  ") + name + "\n"), std::string::npos) << name;
}

TEST(SqlCommandStore, PrintsTheTexts) {
  // The retiring statement up to its date literal. Each case appends the date and the closing "';
  // ", so a missing startDate and an explicit one differ only in that date.
  const std::string retire = "update t_retail_order set taveloFlag=-1,taveloTime=sysdate() where "
                             "ifnull(taveloFlag,0)=0 and status='A' and DATE_FORMAT(createDt,'%Y-%m-%d')< '";
  // The cases also show quoting by dialect. LogIndexSql uses square brackets and the dbo schema
  // for erp 4, and backticks for erp 3. Without --set index it builds the index on taveloStock.
  const struct {
    std::string args, out;
  } cases[] = {
      // The configured start date unless one is given.
      {"sql MarkBeforeStartSourceSql --erp 3 --set prepareStep=3", retire + "2020-03-01'; "},
      {"sql MarkBeforeStartSourceSql --erp 3 --set prepareStep=3 --set startDate=2021-06-30", retire + "2021-06-30'; "},
      {"sql PrepareSourceSql --erp 3 --set prepareStep=206",
       " alter table t_retail_order add column taveloTime datetime default NULL; "},
      {"sql PrepareSourceSql --erp 1", ""},
      {"sql StockLogInsertSql --erp 3 --set medicineCode=A1 --set stockQuantity=2.5",
       "  insert into taveloStock(medicineCode, stockQuantity, uploadFlag, uploadTime, uploadNote) \r\n"
       "    values('A1','2.5'    , 1, sysdate(), '') \r\n"},
      {"sql StockLogInsertSql --erp 4 --set dbType=oracle --set medicineCode=A1", ""},
      {"sql SaleOrderMarkSourceSql --erp 3 --set sourceOrderCode=LS1 --set uploadFlag=1",
       " update t_retail_order set taveloFlag='1', taveloTime=sysdate() where ifnull(taveloFlag,0)=0    and status = "
       "'A' and billNo = 'LS1' \r\n"},
      // The day filter as a range on the upload time, and its indexes.
      {"sql StockInLogQuerySql --erp 3 --set uploadTime=2020-05-01",
       " SELECT a.stockInId, a.sourceOrderCode, a.orderTime, a.orderAmount, a.couponAmount, a.payAmount, "
       "   a.itemno, a.medicineCode, a.medicineName, a.medicineCommonName, a.specification, \r\n"
       "   a.manufacturer, a.medicineUnit, a.quantity, a.unitName, a.unitPrice, a.totalPrice, \r\n"
       "   a.batchNumber, a.productionDate, a.expiringDate, \r\n"
       "   a.uploadFlag, a.uploadTime, a.uploadNote \r\n"
       " from taveloStockIn a  where 1=1  and a.uploadTime >= '2020-05-01'\r\n order by a.uploadTime desc "},
      {"sql LogIndexSql --erp 4", "CREATE INDEX [IX_taveloStock_uploadTime] ON [dbo].[taveloStock] ([uploadTime] ASC)"},
      {"sql LogIndexSql --erp 3 --set index=IX_taveloSaleOrder_uploadTime",
       "CREATE INDEX `IX_taveloSaleOrder_uploadTime` ON `taveloSaleOrder` (`uploadTime`)"},
      {"sql MedicineAllowSql --erp 3 --set prepareStep=1 --set medicineCode=A1",
       " select medicineCode from taveloMedicine where medicineCode = 'A1'; "},
  };
  // An empty expected text, as for erp 1 or dbType=oracle, still needs status 0: a builder with
  // nothing to offer for that ERP prints nothing and succeeds.
  for (const auto& c : cases) {
    const Result r = RunTool(c.args);
    EXPECT_EQ(r.status, 0) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
  // startDate belongs to the retiring builder only.
  EXPECT_EQ(RunTool("sql PrepareSourceSql --erp 3 --set startDate=2021-01-01").status, 2);
  // topCount is a record field of the header dispatchers.
  EXPECT_EQ(RunTool("sql SaleOrderHeaderSourceSql --erp 3 --set topCount=300").status, 0);
}

}  // namespace
