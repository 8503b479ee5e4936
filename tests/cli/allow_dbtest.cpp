// tavelo-push allow against an nfky database on the private MariaDB server:
// the rows' texts come from the ERP's catalogue query, the MySQL three-step
// save, refusals, select-all and withholding.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "config/Settings.h"
#include "db/OdbcDatabase.h"
#include "erp/NfkyFixture.h"
#include "engine/Preparation.h"
#include "support/MariaDb.h"
#include "support/TempHome.h"

namespace tavelo::testing {
namespace {

// Result of one command-line run: the exit code (-1 when the child did not exit normally),
// standard output read through the pipe, and standard error read back from a file.
struct Ran {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs the binary on the given home through the shell, with args appended unquoted, so the shell
// splits them into words. Standard error is redirected to stderr.txt in the home; standard output
// is read through popen until end of file.
Ran RunCli(const std::string& args, const std::filesystem::path& home) {
  const std::filesystem::path err = home / "stderr.txt";
  const std::string command = std::string(TAVELO_PUSH_BIN) + " --home '" + home.string() + "' " + args + " 2>'" +
                              err.string() + "'";
  Ran ran;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) ran.out.append(buffer, n);
  const int status = ::pclose(pipe);
  // pclose yields a wait status; an exit by signal becomes -1, so no test can mistake it for a
  // real exit code.
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read after pclose has waited for the child, so the file holds all of its error output.
  ran.err = ReadBytes(err);
  return ran;
}

class AllowCommand : public ::testing::Test {
 protected:
  // Gives each test a fresh database with the nfky schema and rows. It adds two goods that break
  // the upload rule, prepares the log store, and writes settings for ERP type 3 on this database
  // through the server's DSN.
  void SetUp() override {
    server.FreshDatabase(name);
    database.Open(server.ConnectionText(name));
    RunAll(database, NfkySchema());
    RunAll(database, NfkyRows());
    // G006 has no specification; G007's unit is only blanks.
    database.Execute("insert into t_bas_code values ('U03', 'UNIT', '  ', '')");
    // G006 has an empty specification; G007 uses unit U03.
    database.Execute(
        "insert into t_bas_goods values (6, 'G006', '无规格', '无规格', '', 1, 'U01', 1), "
        "(7, 'G007', '空单位', '空单位', '1片', 1, 'U03', 1)");
    PrepareLogStore(database, server.NfkyErp(name), "2020-03-01");
    LocalSettings local;
    local.erpTypeId = "3";
    local.dbLoginType = "1";
    local.dbIp = server.dsn();
    local.dbName = name;
    WriteLocalSettings(local);
  }
  // code -> {name, common name, specification, manufacturer, unit, allowFlag, uploadBill, uploadFlag}
  std::map<std::string, std::vector<std::string>> Log() {
    std::map<std::string, std::vector<std::string>> out;
    const db::Rows rows = database.Query(
        "select medicineCode, medicineName, medicineCommonName, specification, manufacturer, medicineUnit, "
        "allowFlag, uploadBill, uploadFlag from taveloMedicine");
    // Keys by the first column and keeps the other eight in query order: index 0 is the name, 1
    // the common name and 5 allowFlag.
    for (std::size_t i = 0; i < rows.size(); ++i)
      out[rows.row(i)[0]] = std::vector<std::string>(rows.row(i).begin() + 1, rows.row(i).end());
    return out;
  }

  MariaDb& server = MariaDb::Server();
  const std::string name = DatabaseNameForTest();
  db::OdbcDatabase database;
  TempHome home;
};

// One refusal is enough to make the exit code 1. G404 is unknown to the ERP, so its name field is
// empty. Only G001 is saved.
TEST_F(AllowCommand, NamedCodesAllowedRefusedAndNotFound) {
  const Ran ran = RunCli("allow medicine G001 G006 G404 G007", home.path());
  EXPECT_EQ(ran.code, 1) << ran.err;
  const std::string expected = std::string("allowed\tG001\t阿莫西林胶囊\n") + "refused\tG006\t无规格\t" +
                               "编码、商品名、通用名、规格、生产企业、单位有为空的 不能上传！\n" +
                               "refused\tG404\t\tnot in the ERP catalogue\n" + "refused\tG007\t空单位\t" +
                               "编码、商品名、通用名、规格、生产企业、单位有为空的 不能上传！\n" +
                               "1 allowed, 0 withheld, 3 refused, 0 unchanged\n";
  EXPECT_EQ(ran.out, expected);
  const auto log = Log();
  // A unit of blanks counts as missing one row at a time too, as with --all.
  ASSERT_EQ(log.size(), 1u);
  // allowFlag 1, uploadBill 1, uploadFlag 0: allowed but not yet uploaded.
  EXPECT_EQ(log.at("G001"),
            (std::vector<std::string>{"阿莫西林胶囊", "阿莫西林", "0.25g*24", "华北制药", "盒", "1", "1", "0"}));
}

TEST_F(AllowCommand, WithholdAndAllowAgainUpdateTheOneRow) {
  ASSERT_EQ(RunCli("allow medicine G002", home.path()).code, 0);
  // Pushes allowTime into the past so the check after withholding can see that the save moved it
  // forward.
  database.Execute("update taveloMedicine set allowTime = '2001-01-01 00:00:00'");
  Ran ran = RunCli("allow medicine G002 --withhold", home.path());
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.out, "withheld\tG002\t布洛芬\n0 allowed, 1 withheld, 0 refused, 0 unchanged\n");
  auto log = Log();
  ASSERT_EQ(log.size(), 1u);
  // Texts from the source query, with the quote and backslash of the maker's name intact.
  EXPECT_EQ(log.at("G002"),
            (std::vector<std::string>{"布洛芬", "布洛芬", "0.2g*12", "O'Brien \\ Pharma", "瓶", "0", "1", "0"}));
  EXPECT_EQ(database.Query("select allowTime > '2001-01-01 00:00:00' from taveloMedicine").row(0)[0], "1");
  // Allowing again flips allowFlag (index 5) back to 1 on the same row instead of inserting a
  // second one.
  ASSERT_EQ(RunCli("allow medicine G002", home.path()).code, 0);
  EXPECT_EQ(Log().at("G002").at(5), "1");
  EXPECT_EQ(database.Query("select count(*) from taveloMedicine").row(0)[0], "1");
}

TEST_F(AllowCommand, AllAndWithholdAll) {
  Ran ran = RunCli("allow medicine --all", home.path());
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_NE(ran.out.find("3 allowed, 0 withheld, 2 refused, 0 unchanged\n"), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("refused\tG007"), std::string::npos);  // trimmed: the unit is empty
  auto log = Log();
  EXPECT_EQ(log.size(), 3u);
  ASSERT_TRUE(log.count("G'3\\"));
  EXPECT_EQ(log.at("G'3\\").at(1), "维C's");

  // A second --all finds the three already allowed: 3 unchanged and 2 refused again.
  ran = RunCli("allow medicine --all", home.path());
  EXPECT_NE(ran.out.find("0 allowed, 0 withheld, 2 refused, 3 unchanged\n"), std::string::npos) << ran.out;

  ASSERT_EQ(RunCli("allow medicine G001 --withhold", home.path()).code, 0);
  // With G001 already withheld, --all --withhold withholds the other two. G001, G006 and G007
  // count as unchanged (1 + 2 = 3), since nothing is refused when withholding.
  ran = RunCli("allow medicine --all --withhold", home.path());
  EXPECT_NE(ran.out.find("0 allowed, 2 withheld, 0 refused, 3 unchanged\n"), std::string::npos) << ran.out;
  for (const auto& [code, row] : Log()) EXPECT_EQ(row.at(5), "0") << code;
}

// This database is MariaDB, so pharmacies are refused with exit 1. Each usage error (no target,
// codes together with --all, an unknown kind, an unknown flag) exits 2, and none of these runs
// writes a row.
TEST_F(AllowCommand, PharmaciesNeedSqlServerAndUsageIsChecked) {
  Ran ran = RunCli("allow pharmacy --all", home.path());
  EXPECT_EQ(ran.code, 1);
  EXPECT_NE(ran.err.find("SQL Server"), std::string::npos) << ran.err;
  for (const char* args : {"allow medicine", "allow medicine G001 --all", "allow goods G001", "allow medicine --x"})
    EXPECT_EQ(RunCli(args, home.path()).code, 2) << args;
  EXPECT_TRUE(Log().empty());
}

}  // namespace
}  // namespace tavelo::testing
