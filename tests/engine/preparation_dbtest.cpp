/*
 * Runs PrepareLogStore against a real MariaDB server, in a fresh database per test loaded with the
 * NFKY schema and rows. The tests check four things: the log tables and mark columns it adds, the
 * -1 retirement of documents dated before the start date, that a second run changes nothing, and
 * how the column-work procedure it installs behaves. Snapshot and Mark read the server back
 * directly, so the checks do not depend on the code under test.
 */
#include <gtest/gtest.h>

#include "db/OdbcDatabase.h"
#include "erp/NfkyFixture.h"
#include "engine/Preparation.h"
#include "support/MariaDb.h"
#include "support/TempHome.h"

namespace tavelo {
namespace {

using testing::MariaDb;

class MySqlPreparation : public ::testing::Test {
 protected:
  // Order matters: create the database, derive the ERP settings for it, connect, then load schema
  // and rows. Preparation itself runs inside each test.
  void SetUp() override {
    server.FreshDatabase(name);
    erp = server.NfkyErp(name);
    database.Open(server.ConnectionText(name));
    testing::RunAll(database, testing::NfkySchema());
    testing::RunAll(database, testing::NfkyRows());
  }

  // Every document's number, mark and mark time, and the shape of every
  // table the preparation touches.
  std::vector<std::vector<std::string>> Snapshot() {
    std::vector<std::vector<std::string>> out;
    for (const char* sql :
         {"select BillNo, ifnull(taveloFlag,'null'), ifnull(taveloTime,'null') from t_warehouse_instore order by id",
          "select BillNo, ifnull(taveloFlag,'null'), ifnull(taveloTime,'null') from t_warehouse_outstore order by id",
          "select billNo, ifnull(taveloFlag,'null'), ifnull(taveloTime,'null') from t_retail_order order by id",
          "select table_name, column_name, column_type, is_nullable, ifnull(column_default,'none'), extra "
          "from information_schema.columns where table_schema=database() order by table_name, ordinal_position"}) {
      const db::Rows rows = database.Query(sql);
      for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(rows.row(i));
    }
    return out;
  }

  // Returns the flag, or "null" when it is NULL, plus " timed" when taveloTime is set, for example
  // "-1 timed". It expects exactly one row for the bill number.
  std::string Mark(const char* table, const char* billNo) {
    const db::Rows rows = database.Query(std::string("select ifnull(taveloFlag,'null') f, taveloTime t from ") +
                                         table + " where billNo='" + billNo + "'");
    EXPECT_EQ(rows.size(), 1u) << billNo;
    if (rows.empty()) return "";
    return rows.Get(0, "f") + (rows.Get(0, "t").empty() ? "" : " timed");
  }

  // The error day log checked at the end would live under this home's path.
  testing::TempHome home;
  MariaDb& server = MariaDb::Server();
  const std::string name = testing::DatabaseNameForTest();
  TTaveloErp erp;
  db::OdbcDatabase database;
};

TEST_F(MySqlPreparation, RunsTwiceWithoutErrorAndChangesNothingTheSecondTime) {
  const PreparationReport first = PrepareLogStore(database, erp, "2020-03-01");
  EXPECT_TRUE(first.tableErrors.empty()) << first.tableErrors.front();
  EXPECT_EQ(first.sourceError, "");

  // Nine log tables with the documented number of columns.
  const db::Rows tables = database.Query(
      "select table_name, count(*) n from information_schema.columns where table_schema=database() and "
      "table_name like 'tavelo%' group by table_name order by table_name");
  std::vector<std::pair<std::string, std::string>> got;
  for (std::size_t i = 0; i < tables.size(); ++i) got.emplace_back(tables.Get(i, "table_name"), tables.Get(i, "n"));
  // Column count per log table, sorted by name.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"taveloConfig", "5"},     {"taveloHeld", "8"},               {"taveloMedicine", "13"},
      {"taveloPharmacy", "9"},
      {"taveloSaleOrder", "30"}, {"taveloSaleOrderReturned", "30"}, {"taveloStock", "6"},
      {"taveloStockIn", "23"},   {"taveloStockOut", "23"}};
  EXPECT_EQ(got, expected);
  // The MySQL itemNo of the sale log is a plain nullable int.
  const db::Rows itemNo = database.Query(
      "select column_type, is_nullable from information_schema.columns where table_schema=database() and "
      "table_name='taveloSaleOrder' and column_name='itemNo'");
  ASSERT_EQ(itemNo.size(), 1u);
  // MariaDB reports the type with its display width, int(11).
  EXPECT_EQ(itemNo.row(0), (std::vector<std::string>{"int(11)", "YES"}));

  // Each mark column once on each document table.
  const db::Rows marks = database.Query(
      "select table_name, column_name, column_type from information_schema.columns where table_schema=database() "
      "and column_name like 'tavelo%' order by table_name, column_name");
  std::vector<std::vector<std::string>> markRows;
  for (std::size_t i = 0; i < marks.size(); ++i) markRows.push_back(marks.row(i));
  // Each of the three document tables gets exactly one int flag and one datetime time, sorted by
  // table, then column.
  const std::vector<std::vector<std::string>> expectedMarks = {
      {"t_retail_order", "taveloFlag", "int(11)"},       {"t_retail_order", "taveloTime", "datetime"},
      {"t_warehouse_instore", "taveloFlag", "int(11)"},  {"t_warehouse_instore", "taveloTime", "datetime"},
      {"t_warehouse_outstore", "taveloFlag", "int(11)"}, {"t_warehouse_outstore", "taveloTime", "datetime"}};
  EXPECT_EQ(markRows, expectedMarks);

  // Documents dated before the start date are retired; the others stay new,
  // whatever their type or state.
  EXPECT_EQ(Mark("t_warehouse_instore", "RK101"), "-1 timed");
  EXPECT_EQ(Mark("t_warehouse_instore", "RK102"), "null");
  EXPECT_EQ(Mark("t_warehouse_instore", "RK104"), "null");
  EXPECT_EQ(Mark("t_warehouse_outstore", "CK201"), "-1 timed");
  EXPECT_EQ(Mark("t_warehouse_outstore", "CK202"), "null");
  EXPECT_EQ(Mark("t_retail_order", "LS301"), "-1 timed");
  EXPECT_EQ(Mark("t_retail_order", "LS302"), "null");
  EXPECT_EQ(Mark("t_retail_order", "LS303"), "null");
  // LS304 is retired here and then set to 1 below, to see whether the second run resets it.
  EXPECT_EQ(Mark("t_retail_order", "LS304"), "-1 timed");

  // An upload happens between the runs, and an old document was uploaded
  // before it could be retired.
  database.Execute("update t_retail_order set taveloFlag=1, taveloTime='2020-03-02 10:00:00' where billNo='LS302'");
  // LS304 is old but marked uploaded; the second run must leave its 1 in place.
  database.Execute("update t_retail_order set taveloFlag=1, taveloTime='2020-01-11 10:00:00' where billNo='LS304'");
  // Moving RK101's time makes any re-stamping of retired documents show up in the snapshot.
  database.Execute("update t_warehouse_instore set taveloTime='2020-03-01 01:00:00' where BillNo='RK101'");
  const auto before = Snapshot();

  const PreparationReport second = PrepareLogStore(database, erp, "2020-03-01");
  EXPECT_TRUE(second.tableErrors.empty());
  EXPECT_EQ(second.sourceError, "");
  // No mark, time or column changed in the second run.
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Mark("t_retail_order", "LS304"), "1 timed");
  // Nothing reached the error day log.
  EXPECT_FALSE(std::filesystem::exists(home.path() / "Log"));
}

// The arguments are table, column, mode and definition. Per the calls below, mode 1 adds only when
// the column is absent, 2 modifies only when present, 3 renames by the definition's leading name,
// and 4 drops. A repeated or misplaced call changes nothing and does not fail.
TEST_F(MySqlPreparation, ColumnWorkProcedureAltersOnlyWhenItFits) {
  // The preparation installs the procedure before it is called.
  PrepareLogStore(database, erp, "2020-03-01");
  // Lists the extra* columns of t_bas_code as "name type".
  auto columns = [&] {
    const db::Rows rows = database.Query(
        "select column_name, column_type from information_schema.columns where table_schema=database() and "
        "table_name='t_bas_code' and column_name like 'extra%' order by column_name");
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(rows.row(i)[0] + " " + rows.row(i)[1]);
    return out;
  };
  database.Execute("call Pro_Temp_ColumnWork('t_bas_code', 'extraA', 1, 'int(11) default NULL')");
  database.Execute("call Pro_Temp_ColumnWork('t_bas_code', 'extraA', 1, 'varchar(5) default NULL')");  // present
  EXPECT_EQ(columns(), (std::vector<std::string>{"extraA int(11)"}));
  database.Execute("call Pro_Temp_ColumnWork('t_bas_code', 'extraA', 2, 'varchar(30) default NULL')");
  database.Execute("call Pro_Temp_ColumnWork('t_bas_code', 'extraB', 2, 'varchar(30) default NULL')");  // missing
  EXPECT_EQ(columns(), (std::vector<std::string>{"extraA varchar(30)"}));
  database.Execute("call Pro_Temp_ColumnWork('t_bas_code', 'extraA', 3, 'extraC varchar(40) default NULL')");
  EXPECT_EQ(columns(), (std::vector<std::string>{"extraC varchar(40)"}));
  database.Execute("call Pro_Temp_ColumnWork('t_bas_code', 'extraC', 4, '')");
  database.Execute("call Pro_Temp_ColumnWork('t_bas_code', 'extraC', 4, '')");  // gone already
  EXPECT_TRUE(columns().empty());
}

}  // namespace
}  // namespace tavelo
