/*
 * Tests PrepareLogStore and UpgradeLogStore against a recording fake database that returns
 * scripted answers and raises on chosen text fragments. Expected statement lists are built from
 * the same SQL builders, so the tests pin three things for each ERP kind: which statements run, in
 * what order, and how errors are reported, logged to the day log, or contained. Erp hands the code
 * a stale prepareStep, while the expectations use a cleared one, to catch steps the sequence fails
 * to set itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/TempHome.h"
#include "db/Database.h"
#include "store/Dispatch.h"
#include "store/LogStoreHeld.h"
#include "store/LogStoreUpgrade.h"
#include "engine/Preparation.h"
#include "store/Schema.h"

namespace tavelo {
namespace {

// Records every statement; statements containing a failing piece raise, and
// queries containing an existing piece return one row.
class RecordingDatabase : public db::Database {
 public:
  std::vector<std::string> failing;   // Execute/Query of a text containing one of these raises
  std::vector<std::string> existing;  // Query of a text containing one of these returns a row
  std::vector<std::string> log;       // "Q:" or "X:" + text
  std::map<std::string, db::Rows> answers;  // whole rows for a query of exactly this text
  // Passed to DbError as its second argument; the upgrade reports it as lostConnection.
  bool failLosesConnection = false;

  void Open(const std::string&) override {}
  void Close() override {}
  bool IsOpen() const override { return true; }
  // Logs before failing, so a refused text still appears in the log. An exact answer wins;
  // otherwise it returns one COLUMN_NAME row per matching existing piece, and none when nothing
  // matches.
  db::Rows Query(const std::string& sql) override {
    log.push_back("Q:" + sql);
    Fail(sql);
    if (const auto it = answers.find(sql); it != answers.end()) return it->second;
    db::Rows rows({"COLUMN_NAME"}, {});
    for (const auto& e : existing)
      if (sql.find(e) != std::string::npos) rows.AddRow({"x"});
    return rows;
  }
  // Reports zero affected rows for every statement.
  long long Execute(const std::string& sql) override {
    log.push_back("X:" + sql);
    Fail(sql);
    return 0;
  }
  void BeginTransaction() override {}
  void Commit() override {}
  void Rollback() override {}
  // Transactions are no-ops here and never open.
  bool InTransaction() const override { return false; }

 private:
  void Fail(const std::string& sql) {
    for (const auto& f : failing)
      if (sql.find(f) != std::string::npos) throw db::DbError("refused: " + f, failLosesConnection);
  }
};

TTaveloErp Erp(int ordinal) {
  TTaveloErp e = GetErpKind(ordinal);
  // Expected statements are built from a copy with the step cleared.
  e.prepareStep = "leftover";  // the sequence sets its own steps
  return e;
}

// The nine table statements follow LogTableList's order.
std::vector<std::string> TableStatements(const TTaveloErp& erp) {
  TTaveloErp e = erp;
  e.prepareStep.clear();
  return {"X:" + ConfigTableSql(e),    "X:" + MedicineTableSql(e),  "X:" + StockInTableSql(e),
          "X:" + StockOutTableSql(e),  "X:" + SaleOrderTableSql(e), "X:" + SaleOrderReturnedTableSql(e),
          "X:" + StockTableSql(e),     "X:" + PharmacyTableSql(e),  "X:" + HeldTableSql(e)};
}

// The upgrade that follows the tables, as it runs when no index is found
// (this fake knows none) and the character sets give nothing to compare.
std::vector<std::string> UpgradeStatements(const TTaveloErp& erp) {
  TTaveloErp e = erp;
  e.prepareStep.clear();
  std::vector<std::string> out;
  // Only kinds whose builder yields a charset query run it: kind 3 does, kind 4 does not.
  if (!LogCharsetSql(e, LogTableNames()).empty()) out.push_back("Q:" + LogCharsetSql(e, LogTableNames()));
  // With no existing pieces, the held-table check finds nothing, so the held table's statement
  // runs a second time.
  out.push_back("Q:" + HeldTableExistsSql(e));
  out.push_back("X:" + HeldTableSql(e));
  for (const auto& s : {"Q:" + MedicineCodeIndexExistsSql(e), "X:" + MedicineCodeIndexSql(e),
                        "Q:" + PharmacyCodeIndexExistsSql(e), "X:" + PharmacyCodeIndexSql(e)})
    out.push_back(s);
  // Each review index gets its existence query, then its creation.
  for (const auto& index : ReviewLogIndexes()) {
    out.push_back("Q:" + LogIndexExistsSql(e, index.name));
    out.push_back("X:" + LogIndexSql(e, index.name));
  }
  return out;
}

std::vector<std::string> TablesAndUpgrade(const TTaveloErp& erp) {
  std::vector<std::string> out = TableStatements(erp);
  for (const auto& s : UpgradeStatements(erp)) out.push_back(s);
  return out;
}

// Sets the step a builder renders for one numbered pass.
TTaveloErp Step(TTaveloErp erp, int step) {
  erp.prepareStep = std::to_string(step);
  return erp;
}

TEST(PrepareLogStore, TableOrderOfTheWizard) {
  const auto& list = LogTableList();
  ASSERT_EQ(list.size(), 9u);
  const char* expected[][2] = {{"药房信息表", "taveloConfig"},           {"药品目录日志表", "taveloMedicine"},
                               {"药品入库日志表", "taveloStockIn"},       {"药品入库退货表", "taveloStockOut"},
                               {"药品销售日志表", "taveloSaleOrder"},     {"药品销售退货表", "taveloSaleOrderReturned"},
                               {"药品库存日志表", "taveloStock"},         {"商业公司药房表", "taveloPharmacy"},
                               {"上传暂缓单据表", "taveloHeld"}};
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_STREQ(list[i].label, expected[i][0]);
    EXPECT_STREQ(list[i].table, expected[i][1]);
  }
}

// For kind 4, the tables and upgrade are followed by one prepare batch and then the retirement,
// both with an empty step.
TEST(PrepareLogStore, SqlServerRunsTablesThenPrepareAndRetire) {
  testing::TempHome home;
  RecordingDatabase db;
  const TTaveloErp erp = Erp(4);
  const PreparationReport report = PrepareLogStore(db, erp, "2020-03-01");
  std::vector<std::string> expected = TablesAndUpgrade(erp);
  TTaveloErp clean = erp;
  clean.prepareStep.clear();
  expected.push_back("X:" + PrepareSourceSql(clean));
  expected.push_back("X:" + MarkBeforeStartSourceSql(clean, "2020-03-01"));
  EXPECT_EQ(db.log, expected);
  EXPECT_TRUE(report.tableErrors.empty());
  EXPECT_EQ(report.sourceError, "");
}

TEST(PrepareLogStore, TableErrorIsLoggedAndTheWalkGoesOn) {
  testing::TempHome home;
  RecordingDatabase db;
  db.failing = {"[taveloStockIn]", "u_accept_m"};  // a table, then the source preparation
  const TTaveloErp erp = Erp(4);
  const PreparationReport report = PrepareLogStore(db, erp, "2020-03-01");
  // Every table was tried; the guarded block ended at the prepare batch, so
  // the retirement did not run.
  std::vector<std::string> expected = TablesAndUpgrade(erp);
  TTaveloErp clean = erp;
  clean.prepareStep.clear();
  expected.push_back("X:" + PrepareSourceSql(clean));
  EXPECT_EQ(db.log, expected);
  ASSERT_EQ(report.tableErrors.size(), 1u);
  // Table errors read "table: message".
  EXPECT_EQ(report.tableErrors[0], "taveloStockIn: refused: [taveloStockIn]");
  // The source error is the raw message of the prepare batch.
  EXPECT_EQ(report.sourceError, "refused: u_accept_m");
  // The table error is in today's error day log.
  std::string text;
  // Reads every file in the Log folder, whatever its day name.
  for (const auto& f : std::filesystem::directory_iterator(home.path() / "Log")) {
    std::ifstream in(f.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    text += ss.str();
  }
  EXPECT_NE(text.find("taveloStockIn: refused: [taveloStockIn]"), std::string::npos) << text;
}

// Kind 1 stops after the tables and upgrade.
TEST(PrepareLogStore, KindWithoutAdapterCreatesOnlyTheTables) {
  testing::TempHome home;
  RecordingDatabase db;
  const TTaveloErp erp = Erp(1);
  PrepareLogStore(db, erp, "2020-03-01");
  EXPECT_EQ(db.log, TablesAndUpgrade(erp));
}

TEST(PrepareLogStore, UnknownDatabaseKindRunsNothing) {
  RecordingDatabase db;
  TTaveloErp erp = Erp(4);
  // An unknown database type runs no statement at all, not even the tables.
  erp.dbType = "oracle";
  PrepareLogStore(db, erp, "2020-03-01");
  EXPECT_TRUE(db.log.empty());
}

TEST(PrepareLogStore, MySqlStepsAddOnlyMissingColumns) {
  testing::TempHome home;
  RecordingDatabase db;
  // taveloFlag of the receipts exists already, and every taveloTime.
  db.existing = {"'t_warehouse_instore' and COLUMN_NAME = 'taveloFlag'", "'taveloTime'"};
  const TTaveloErp erp = Erp(3);
  const PreparationReport report = PrepareLogStore(db, erp, "2020-03-01");
  std::vector<std::string> expected = TablesAndUpgrade(erp);
  TTaveloErp clean = erp;
  clean.prepareStep.clear();
  expected.push_back("Q:" + ColumnWorkProcedureExistsSql(clean));
  expected.push_back("X:" + ColumnWorkProcedureSql(clean));
  // Of the six column checks, only steps 3 and 5 find no row, so only they are followed by their
  // 200 + n alteration.
  for (int n = 1; n <= 6; ++n) {
    expected.push_back("Q:" + PrepareSourceSql(Step(clean, n)));
    if (n == 3 || n == 5) expected.push_back("X:" + PrepareSourceSql(Step(clean, 200 + n)));
  }
  // Retirement runs as four numbered steps with the start date.
  for (int n = 1; n <= 4; ++n) expected.push_back("X:" + MarkBeforeStartSourceSql(Step(clean, n), "2020-03-01"));
  EXPECT_EQ(db.log, expected);
  EXPECT_EQ(report.sourceError, "");
}

TEST(PrepareLogStore, MySqlFirstErrorEndsOnlyItsLoop) {
  testing::TempHome home;
  RecordingDatabase db;
  // Nothing exists, so every check leads to its alteration; the outstore one (step 3) fails and
  // ends the column loop. The retirement loop ends at its second step, the outstore update.
  db.failing = {"alter table t_warehouse_outstore", "update t_warehouse_outstore"};
  const TTaveloErp erp = Erp(3);
  const PreparationReport report = PrepareLogStore(db, erp, "2020-03-01");
  TTaveloErp clean = erp;
  clean.prepareStep.clear();
  std::vector<std::string> expected = TablesAndUpgrade(erp);
  expected.push_back("Q:" + ColumnWorkProcedureExistsSql(clean));
  expected.push_back("X:" + ColumnWorkProcedureSql(clean));
  for (int n = 1; n <= 3; ++n) {
    expected.push_back("Q:" + PrepareSourceSql(Step(clean, n)));
    expected.push_back("X:" + PrepareSourceSql(Step(clean, 200 + n)));
  }
  expected.push_back("X:" + MarkBeforeStartSourceSql(Step(clean, 1), "2020-03-01"));
  expected.push_back("X:" + MarkBeforeStartSourceSql(Step(clean, 2), "2020-03-01"));
  EXPECT_EQ(db.log, expected);
  // Only the first error is kept as the source error.
  EXPECT_EQ(report.sourceError, "refused: alter table t_warehouse_outstore");
}

TEST(PrepareLogStore, ProcedureErrorReachesTheCaller) {
  testing::TempHome home;
  RecordingDatabase db;
  db.failing = {"Pro_Temp_ColumnWork"};
  // A failing procedure existence query is not contained and reaches the caller as DbError.
  EXPECT_THROW(PrepareLogStore(db, Erp(3), "2020-03-01"), db::DbError);
  // Nine tables, the upgrade's queries, the held table and the indexes, then
  // the procedure's existence query, which raises.
  EXPECT_EQ(db.log.size(), TablesAndUpgrade(Erp(3)).size() + 1);
  EXPECT_EQ(db.log.back(), "Q:" + ColumnWorkProcedureExistsSql(Erp(3)));
}

db::Rows Charsets(const std::vector<std::vector<std::string>>& rows) {
  // These are the four columns the charset query is expected to return.
  return db::Rows({"tableName", "columnName", "characterSet", "collationName"}, rows);
}

TEST(UpgradeLogStore, GivesTextsUtf8mb4AndTheJoinCodeTheGoodsCodesCharacterSet) {
  testing::TempHome home;
  const TTaveloErp erp = Erp(3);
  const std::string query = LogCharsetSql(erp, LogTableNames());
  const auto convert = [&](const char* table) { return "X:" + LogTableConvertSql(erp, table); };
  const auto code = [&](const char* table, const char* charset, const char* collation) {
    return "X:" + CodeColumnCharsetSql(erp, table, charset, collation);
  };
  using Row = std::vector<std::string>;
  const Row goodsUnicode = {"t_bas_goods", "goodscode", "utf8mb4", "utf8mb4_unicode_ci"};
  struct Case {
    const char* name;
    std::vector<Row> rows;
    std::vector<std::string> statements;
  };
  // Per these cases, a table is converted when any text column is not utf8mb4. Names, charsets and
  // collations are compared without case, and a collation difference alone does not count. The
  // medicineCode join column then follows t_bas_goods.goodscode, except when goods are latin1,
  // where the code counts as ordinary text.
  const Case cases[] = {
      {"latin1 store (an old server's default)",
       {{"taveloConfig", "configValue", "latin1", "latin1_swedish_ci"},
        {"taveloMedicine", "medicineCode", "latin1", "latin1_swedish_ci"},
        {"taveloMedicine", "medicineName", "latin1", "latin1_swedish_ci"},
        goodsUnicode},
       {convert("taveloConfig"), convert("taveloMedicine"),
        code("taveloMedicine", "utf8mb4", "utf8mb4_unicode_ci")}},
      {"utf8 store of earlier versions, gbk goods",
       {{"taveloSaleOrder", "medicineCode", "utf8mb3", "utf8mb3_general_ci"},
        {"TAVELOSALEORDER", "patientName", "utf8mb3", "utf8mb3_general_ci"},
        {"t_bas_goods", "goodscode", "gbk", "gbk_chinese_ci"}},
       {convert("taveloSaleOrder"), code("taveloSaleOrder", "gbk", "gbk_chinese_ci")}},
      {"already alike",
       {{"taveloMedicine", "medicineCode", "utf8mb4", "UTF8MB4_UNICODE_CI"},
        {"taveloMedicine", "medicineName", "UTF8MB4", "utf8mb4_general_ci"},
        goodsUnicode},
       {}},
      {"only the join code differs",
       {{"taveloStock", "medicineCode", "utf8mb4", "utf8mb4_general_ci"},
        {"taveloStock", "uploadNote", "utf8mb4", "utf8mb4_general_ci"},
        goodsUnicode},
       {code("taveloStock", "utf8mb4", "utf8mb4_unicode_ci")}},
      {"gbk join code, texts converted without touching it",
       {{"taveloStock", "medicineCode", "gbk", "gbk_chinese_ci"},
        {"taveloStock", "uploadNote", "gbk", "gbk_chinese_ci"},
        {"t_bas_goods", "goodscode", "gbk", "gbk_chinese_ci"}},
       {convert("taveloStock"), code("taveloStock", "gbk", "gbk_chinese_ci")}},
      {"latin1 goods: nothing to follow, the code is a text like the others",
       {{"taveloMedicine", "medicineCode", "utf8mb4", "utf8mb4_general_ci"},
        {"t_bas_goods", "goodscode", "latin1", "latin1_swedish_ci"}},
       {}},
      {"latin1 goods and a latin1 code",
       {{"taveloMedicine", "medicineCode", "latin1", "latin1_swedish_ci"},
        {"t_bas_goods", "goodscode", "latin1", "latin1_swedish_ci"}},
       {convert("taveloMedicine")}},
      {"no goods table", {{"taveloMedicine", "medicineCode", "utf8mb3", "utf8mb3_general_ci"}},
       {convert("taveloMedicine")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDatabase db;
    db.answers[query] = Charsets(c.rows);
    // The held table and every index look present, so only charset statements vary.
    db.existing = {"seq_in_index = 1", "'taveloHeld'"};  // both indexes and the held table are there
    const UpgradeReport report = UpgradeLogStore(db, erp);
    std::vector<std::string> expected = {"Q:" + query};
    for (const auto& statement : c.statements) expected.push_back(statement);
    expected.push_back("Q:" + HeldTableExistsSql(erp));
    expected.push_back("Q:" + MedicineCodeIndexExistsSql(erp));
    expected.push_back("Q:" + PharmacyCodeIndexExistsSql(erp));
    for (const auto& index : ReviewLogIndexes()) expected.push_back("Q:" + LogIndexExistsSql(erp, index.name));
    EXPECT_EQ(db.log, expected);
    // One change is reported per statement run.
    EXPECT_EQ(report.changes.size(), c.statements.size());
    EXPECT_TRUE(report.errors.empty());
  }
}

TEST(UpgradeLogStore, CreatesOnlyMissingIndexes) {
  testing::TempHome home;
  for (const int ordinal : {4, 3}) {
    SCOPED_TRACE(ordinal);
    const TTaveloErp erp = Erp(ordinal);
    RecordingDatabase db;
    // The pharmacy code and the stock log's upload time have their
    // indexes; the catalogue log's code and the rest not; the store comes
    // from a version without the held table.
    db.existing = {"'pharmacyCode'", "table_name = 'taveloStock' and column_name = 'uploadTime'",
                   "object_id('dbo.taveloStock') and k.keyno = 1 and c.name = 'uploadTime'"};
    const UpgradeReport report = UpgradeLogStore(db, erp);
    std::vector<std::string> expected;
    if (ordinal == 3) expected.push_back("Q:" + LogCharsetSql(erp, LogTableNames()));
    expected.push_back("Q:" + HeldTableExistsSql(erp));
    expected.push_back("X:" + HeldTableSql(erp));
    expected.push_back("Q:" + MedicineCodeIndexExistsSql(erp));
    expected.push_back("X:" + MedicineCodeIndexSql(erp));
    expected.push_back("Q:" + PharmacyCodeIndexExistsSql(erp));
    std::vector<std::string> changes = {"taveloHeld created", "IX_taveloMedicine_medicineCode created"};
    for (const auto& index : ReviewLogIndexes()) {
      expected.push_back("Q:" + LogIndexExistsSql(erp, index.name));
      // The stock upload-time index already exists, so it gets no creation and no change.
      if (std::string(index.name) == "IX_taveloStock_uploadTime") continue;
      expected.push_back("X:" + LogIndexSql(erp, index.name));
      changes.push_back(std::string(index.name) + " created");
    }
    EXPECT_EQ(db.log, expected);
    EXPECT_EQ(report.changes, changes);
  }
}

TEST(UpgradeLogStore, AnErrorIsLoggedAndTheNextStepGoesOn) {
  testing::TempHome home;
  RecordingDatabase db;
  db.failing = {"CREATE INDEX [IX_taveloMedicine_medicineCode]"};
  const TTaveloErp erp = Erp(4);
  UpgradeReport report;
  EXPECT_NO_THROW(report = UpgradeLogStore(db, erp));
  // The failed medicine index does not stop the later pharmacy and review indexes.
  EXPECT_NE(std::find(db.log.begin(), db.log.end(), "X:" + PharmacyCodeIndexSql(erp)), db.log.end());
  EXPECT_EQ(db.log.back(), "X:" + LogIndexSql(erp, ReviewLogIndexes().back().name));
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_FALSE(report.lostConnection);
  std::string text;
  for (const auto& f : std::filesystem::directory_iterator(home.path() / "Log")) {
    std::ifstream in(f.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    text += ss.str();
  }
  EXPECT_NE(text.find("refused: CREATE INDEX [IX_taveloMedicine_medicineCode]"), std::string::npos) << text;
}

TEST(UpgradeLogStore, ALostConnectionEndsTheUpgrade) {
  testing::TempHome home;
  RecordingDatabase db;
  // For kind 3, the charset query is the first statement, so losing the connection there stops
  // everything after it.
  db.failing = {"information_schema.columns"};
  db.failLosesConnection = true;
  UpgradeReport report;
  EXPECT_NO_THROW(report = UpgradeLogStore(db, Erp(3)));
  EXPECT_TRUE(report.lostConnection);
  EXPECT_EQ(db.log.size(), 1u);  // nothing after the failed query
}

}  // namespace
}  // namespace tavelo
