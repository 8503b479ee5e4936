// tavelo-push setup end to end: an nfky database on the private MariaDB
// server, the local platform, and a fresh program home.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "db/OdbcDatabase.h"
#include "erp/NfkyFixture.h"
#include "support/MariaDb.h"
#include "support/PlatformSim.h"
#include "support/TempHome.h"

namespace tavelo::testing {
namespace {

// Outcome of one run: code is the program's exit status, or -1 when it did not exit normally; out
// is everything it wrote to standard output and err everything it wrote to standard error.
struct Ran {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs the program with extra environment assignments in front.
Ran RunCli(const std::string& env, const std::string& args, const std::filesystem::path& scratch) {
  // Standard error is redirected to a file so the pipe carries standard output alone; each run
  // overwrites the file, so err holds only that run's messages.
  const std::filesystem::path err = scratch / "stderr.txt";
  // The command goes through the shell, so env is a list of NAME='value' assignments that apply to
  // this one command only, such as those from Env(); an empty env runs with the test's own
  // environment.
  const std::string command =
      env + " " + std::string(TAVELO_PUSH_BIN) + " " + args + " 2>'" + err.string() + "'";
  Ran ran;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) ran.out.append(buffer, n);
  // pclose waits for the shell and returns its wait status.
  const int status = ::pclose(pipe);
  // A normal exit gives 0 to 255; a program ended by a signal gives -1, which no test accepts.
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ran.err = ReadBytes(err);
  return ran;
}

// Each test gets a fresh database named after itself on the shared server, a platform simulator
// and a temporary program home. The program runs as a separate process against all three, and the
// test then inspects the database and the home it left.
class SetupCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The schema is applied before the rows because the rows need its tables.
    server.FreshDatabase(name);
    database.Open(server.ConnectionText(name));
    RunAll(database, NfkySchema());
    RunAll(database, NfkyRows());
  }

  // The default secret is the one the simulator accepts; any other value makes authorization fail.
  std::string Env(const std::string& secret = PlatformSim::kClientSecret) const {
    return "TAVELO_PLATFORM_URL='" + sim.baseUrl() + "' TAVELO_CLIENT_SECRET='" + secret + "'";
  }
  // The options for a complete nfky setup against this test's database; extra goes last, and paths
  // are single-quoted for the shell.
  std::string Args(const std::string& extra = "") const {
    return "--home '" + home.path().string() + "' setup --erp nfky --db-ip '" + server.dsn() +
           "' --db-user tavelo --db-name " + name + " --client-id " + PlatformSim::kClientId + " --user-id " +
           PlatformSim::kUserId + " " + extra;
  }
  // All taveloConfig rows as key to value; duplicate keys would collapse into one entry, so the
  // tests also count rows directly.
  std::map<std::string, std::string> Settings() {
    std::map<std::string, std::string> out;
    const db::Rows rows = database.Query("select configKey, configValue from taveloConfig");
    for (std::size_t i = 0; i < rows.size(); ++i) out[rows.row(i)[0]] = rows.row(i)[1];
    return out;
  }
  // The settings file setup writes under the program home; a refused setup must not create or
  // change it.
  std::filesystem::path Ini() const { return home.path() / "bin" / "FormLayout.ini"; }

  MariaDb& server = MariaDb::Server();
  const std::string name = DatabaseNameForTest();
  db::OdbcDatabase database;
  PlatformSim sim;
  TempHome home;
};

TEST_F(SetupCommand, PreparesAuthorizesAndSavesEverything) {
  const Ran ran = RunCli(Env(), Args("--minutes 10"), home.path());
  ASSERT_EQ(ran.code, 0) << ran.out << ran.err;
  // Ten minutes is raised to 60; the second run below shows 500 lowered to 480.
  EXPECT_NE(ran.out.find("minute count 10 corrected to 60"), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find(PlatformSim::kUserName), std::string::npos) << ran.out;
  // The secret is never shown.
  EXPECT_EQ((ran.out + ran.err).find(PlatformSim::kClientSecret), std::string::npos);

  // All eight tables setup creates must exist, so the count must be 8.
  const db::Rows tables = database.Query(
      "select count(*) from information_schema.tables where table_schema = DATABASE() and table_name in "
      "('taveloConfig','taveloMedicine','taveloStock','taveloStockIn','taveloStockOut','taveloSaleOrder',"
      "'taveloSaleOrderReturned','taveloPharmacy')");
  EXPECT_EQ(tables.row(0)[0], "8");
  // The preparation retired the sale dated before the start date.
  EXPECT_EQ(database.Query("select taveloFlag from t_retail_order where id = 301").row(0)[0], "-1");
  // ifnull maps NULL to 0, so a sale that was never marked reads 0 just like one explicitly set to
  // 0.
  EXPECT_EQ(database.Query("select ifnull(taveloFlag, 0) from t_retail_order where id = 302").row(0)[0], "0");

  // Comparing the whole map means setup saves exactly these seven keys and no others.
  const std::map<std::string, std::string> expected = {
      {"minuteCount", "60"},           {"clientId", PlatformSim::kClientId},
      {"clientSecret", PlatformSim::kClientSecret}, {"pharmacyId", PlatformSim::kUserId},
      {"businessId", PlatformSim::kUserId},         {"pharmacyName", PlatformSim::kUserName},
      {"businessName", PlatformSim::kUserName},
  };
  EXPECT_EQ(Settings(), expected);

  ASSERT_TRUE(std::filesystem::exists(Ini()));
  // Masking with perms::all drops the file-type bits, leaving owner read and write only, with no
  // group or other access.
  EXPECT_EQ(std::filesystem::status(Ini()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string ini = ReadBytes(Ini());
  EXPECT_NE(ini.find("ERPTYPEID=3"), std::string::npos) << ini;
  EXPECT_NE(ini.find("DBNAME=" + name), std::string::npos) << ini;
  EXPECT_NE(ini.find("DBLOGINTYPE=1"), std::string::npos) << ini;

  // Run again with another interval: the same keys, updated, no duplicates.
  ASSERT_EQ(RunCli(Env(), Args("--minutes 500"), home.path()).code, 0);
  EXPECT_EQ(Settings().at("minuteCount"), "480");
  // Still seven rows after the second run, so each key was updated in place.
  EXPECT_EQ(database.Query("select count(*) from taveloConfig").row(0)[0], "7");
}

TEST_F(SetupCommand, ARefusedAuthorizationSavesNothing) {
  Ran ran = RunCli(Env("wrong"), Args(), home.path());
  // Exit code 1 marks a refusal, unlike code 2 for a malformed command line.
  EXPECT_EQ(ran.code, 1);
  EXPECT_NE(ran.err.find("客户端认证失败"), std::string::npos) << ran.err;
  EXPECT_EQ(database.Query("select count(*) from taveloConfig").row(0)[0], "0");
  EXPECT_FALSE(std::filesystem::exists(Ini()));

  // After a good setup, a refused one keeps the old values and the old file.
  ASSERT_EQ(RunCli(Env(), Args("--minutes 45"), home.path()).code, 0);
  // Snapshot of the good setup, so the refused run can be checked against it.
  const auto before = Settings();
  const std::string iniBefore = ReadBytes(Ini());
  ran = RunCli(Env("wrong"), Args("--minutes 90"), home.path());
  EXPECT_EQ(ran.code, 1);
  EXPECT_EQ(Settings(), before);
  EXPECT_EQ(ReadBytes(Ini()), iniBefore);
}

// Each case lacks one required input or names an unsupported kind, and must exit 1 with its
// message on standard error.
TEST_F(SetupCommand, RefusesWithTheWizardsMessages) {
  const std::string dsn = server.dsn();
  const std::string common = "--home '" + home.path().string() + "' setup ";
  struct Case {
    const char* what;
    std::string args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no kind", common + "--db-ip x --db-user u --db-name n", "未选择 GSP的ERP类型？ 无法获取【数据库名】列表"},
      {"TaveloGSP", common + "--erp 1 --db-ip x --db-user u --db-name n", "该选择的ERP类型？ 未完成对接，无法使用！"},
      {"victop", common + "--erp victop --db-ip x --db-user u --db-name n", "该选择的ERP类型？ 未完成对接，无法使用！"},
      {"no server", common + "--erp nfky --db-user u --db-name n", "必须配置 服务器地址与端口（默认）！"},
      {"no login", common + "--erp nfky --db-ip x --db-name n", "必须配置 登录用户名（默认）！"},
      {"no database", common + "--erp nfky --db-ip x --db-user u", "必须配置 数据库名称（下拉选择）！"},
      {"no such source", common + "--erp nfky --db-ip no-such-dsn --db-user u --db-name n", "连接数据库失败！配置错误"},
      {"no client id", common + "--erp nfky --db-ip '" + dsn + "' --db-user u --db-name " + name + " --user-id 1",
       "clientId 不能为空？"},
      {"no user id", common + "--erp nfky --db-ip '" + dsn + "' --db-user u --db-name " + name + " --client-id c",
       "userId 不能为空？"},
  };
  for (const auto& c : cases) {
    const Ran ran = RunCli(Env(), c.args, home.path());
    EXPECT_EQ(ran.code, 1) << c.what << ran.err;
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << c.what << ": " << ran.err;
  }
  // No secret anywhere: the secret's message.
  const Ran ran = RunCli("TAVELO_PLATFORM_URL='" + sim.baseUrl() + "'", Args(), home.path());
  // No secret in the environment and no secret file gives the missing-secret message.
  EXPECT_EQ(ran.code, 1);
  EXPECT_NE(ran.err.find("密钥 不能为空？"), std::string::npos) << ran.err;
  // Secrets are not taken as arguments.
  EXPECT_EQ(RunCli(Env(), Args("--client-secret x"), home.path()).code, 2);
  // Checked after every case above, so none of them wrote the file, saved a setting or asked the
  // platform for a token.
  EXPECT_FALSE(std::filesystem::exists(Ini()));
  EXPECT_EQ(database.Query("select count(*) from taveloConfig").row(0)[0], "0");
  EXPECT_TRUE(sim.Requests("oauth/token").empty());
}

// The file's secret takes precedence over a wrong one in the environment, and its trailing newline
// is not saved.
TEST_F(SetupCommand, SecretFromAFile) {
  const std::filesystem::path secret = home.path() / "secret.txt";
  WriteBytes(secret, std::string(PlatformSim::kClientSecret) + "\n");
  const Ran ran = RunCli("TAVELO_PLATFORM_URL='" + sim.baseUrl() + "' TAVELO_CLIENT_SECRET=wrong",
                         Args("--client-secret-file '" + secret.string() + "'"), home.path());
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(Settings().at("clientSecret"), PlatformSim::kClientSecret);
}

TEST_F(SetupCommand, ListsTheDatabaseOfTheDataSource) {
  const std::string list = "--home '" + home.path().string() + "' setup --list-databases --erp nfky --db-user u ";
  // The test data source names no database.
  Ran ran = RunCli("", list + "--db-ip '" + server.dsn() + "'", home.path());
  EXPECT_EQ(ran.code, 0);
  // Nothing is listed, yet the exit is 0, with the explanation on standard error.
  EXPECT_EQ(ran.out, "");
  EXPECT_NE(ran.err.find("odbcMysql 未指定默认数据库！"), std::string::npos) << ran.err;

  // A data source with a default database lists it.
  const std::string odbcIni = std::string(std::getenv("ODBCINI"));
  std::string text = ReadBytes(odbcIni);
  const std::string section = "[" + server.dsn() + "]";
  // Only the first occurrence of the section header is renamed.
  text.replace(text.find(section), section.size(), "[withdb]");
  // Appended at the end of the file, so the line belongs to whichever section comes last.
  text += "Database=" + name + "\n";
  WriteBytes(home.path() / "odbc.ini", text);
  ran = RunCli("ODBCINI='" + (home.path() / "odbc.ini").string() + "'", list + "--db-ip withdb", home.path());
  EXPECT_EQ(ran.code, 0) << ran.err;
  // One database name per line.
  EXPECT_EQ(ran.out, name + "\n");

  ran = RunCli("", list + "--db-ip no-such-dsn", home.path());
  EXPECT_EQ(ran.code, 1);
  EXPECT_NE(ran.err.find("连接数据库失败！配置错误"), std::string::npos);
}

}  // namespace
}  // namespace tavelo::testing
