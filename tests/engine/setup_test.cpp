// Setting up without a window: the wizard's checks and messages, the minute
// count, the authorization and the settings-table save on SQL Server (a
// recording database stands in for the server).
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/EngineFakes.h"
#include "engine/Setup.h"
#include "support/TempHome.h"

namespace tavelo::testing {
namespace {

// The CR LF ending used inside the expected settings statement and the stored-settings query key;
// the recording database compares whole SQL texts, so these line endings must match the engine's
// exactly.
constexpr const char* kCrLfText = "\r\n";

// A settings row, SQL Server dialect, from the statement's documented pieces.
std::string MsSqlConfigSave(const std::string& key, const std::string& value) {
  // Quotes a value as an SQL string literal by doubling each single quote, so O'Neil becomes
  // 'O''Neil'; the saved company name in the save test relies on this.
  auto q = [](const std::string& v) {
    std::string out = "'";
    for (char c : v) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  };
  const std::string nl = kCrLfText;
  // One insert-or-update for a key: when the key is absent it inserts the value with an empty note
  // and getdate(), otherwise it updates time, value and note. Every space and CR LF counts because
  // the test compares whole strings with what the engine sends.
  return "if (not exists(select 1 from taveloConfig where configKey = " + q(key) + " )) " + nl + "begin" + nl +
         "  insert into [taveloConfig]([configKey], [configValue], [configNote], [configTime]) " + nl + "    values(" +
         q(key) + "," + q(value) + "    , " + q("") + ", getdate()) " + nl + "end else " + nl + "begin" + nl +
         "  update [taveloConfig] set [configTime]=getdate() " + nl + "   , [configValue] =" + q(value) + nl +
         "   , [configNote] =" + q("") + nl + "  where configKey = " + q(key) + nl + "end;" + nl;
}

SetupFields Complete(int erpIndex = 4) {
  SetupFields f;
  f.erpIndex = erpIndex;
  f.dbIp = " 10.0.0.5 ";
  f.dbPort = "1433";
  f.dbUser = "sa";
  f.dbPwd = "pw";
  f.dbName = "hydee";
  f.clientId = " cid ";
  f.clientSecret = "sec";
  f.pharmacyId = "10001";
  f.minuteCount = "45";
  f.grantType = GrantTypeOf(erpIndex);
  return f;
}

TEST(SetupChecks, ConnectionFieldsInTheWizardsOrder) {
  struct Case {
    const char* what;
    std::function<void(SetupFields&)> change;
    const char* message;
    SetupField field;
  };
  // Each case changes one or two fields of a complete set. Where two are spoiled, the expected
  // message names the earlier one, so the check stops at the first failure in this order: kind,
  // integration, server, login, database name. A value of spaces counts as missing.
  const std::vector<Case> cases = {
      {"complete", [](SetupFields&) {}, "", SetupField::None},
      {"no kind", [](SetupFields& f) { f.erpIndex = 0; f.dbIp.clear(); }, kSetupNoErpKind, SetupField::erpType},
      {"TaveloGSP", [](SetupFields& f) { f.erpIndex = 1; }, kSetupNotIntegrated, SetupField::erpType},
      {"victop", [](SetupFields& f) { f.erpIndex = 9; f.dbName.clear(); }, kSetupNotIntegrated, SetupField::erpType},
      {"blank server", [](SetupFields& f) { f.dbIp = "  "; f.dbUser.clear(); }, kSetupNoServer, SetupField::dbIp},
      {"no login", [](SetupFields& f) { f.dbUser = ""; f.dbName.clear(); }, kSetupNoLogin, SetupField::dbUser},
      {"no login, Windows", [](SetupFields& f) { f.windowsAuth = true; f.dbUser = " "; }, kSetupNoLogin,
       SetupField::dbUser},
      {"no database", [](SetupFields& f) { f.dbName = " "; }, kSetupNoDatabaseName, SetupField::dbName},
  };
  // Every case starts from a fresh complete set, so one case's change never leaks into the next.
  for (const auto& c : cases) {
    SetupFields f = Complete();
    c.change(f);
    const SetupCheck check = CheckConnectionFields(f);
    EXPECT_EQ(check.message, c.message) << c.what;
    EXPECT_EQ(check.field, c.field) << c.what;
  }
  // The database list asks for neither the database nor an integrated kind.
  SetupFields victop = Complete(9);
  // Kind 9 with no database name passes the database-list check, while the connection check above
  // refuses it as not integrated.
  victop.dbName.clear();
  EXPECT_TRUE(CheckDatabaseListFields(victop).ok());
}

TEST(SetupChecks, CredentialFieldsInTheWizardsOrder) {
  struct Case {
    std::function<void(SetupFields&)> change;
    const char* message;
    SetupField field;
  };
  // The credential order is client id, client secret, pharmacy id, then grant type; only the first
  // failing field is reported.
  const std::vector<Case> cases = {
      {[](SetupFields&) {}, "", SetupField::None},
      {[](SetupFields& f) { f.clientId = " "; f.clientSecret.clear(); }, kSetupNoClientId, SetupField::clientId},
      {[](SetupFields& f) { f.clientSecret = ""; f.pharmacyId.clear(); }, kSetupNoClientSecret,
       SetupField::clientSecret},
      {[](SetupFields& f) { f.pharmacyId = " "; }, kSetupNoUserId, SetupField::pharmacyId},
      {[](SetupFields& f) { f.grantType = ""; }, kSetupNoGrantType, SetupField::grantType},
      // The company name is not required.
      {[](SetupFields& f) { f.pharmacyName = ""; }, "", SetupField::None},
  };
  // The cases have no names, so the index labels a failure.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SetupFields f = Complete();
    cases[i].change(f);
    const SetupCheck check = CheckCredentialFields(f);
    EXPECT_EQ(check.message, cases[i].message) << i;
    EXPECT_EQ(check.field, cases[i].field) << i;
  }
}

TEST(SetupChecks, MinuteCountCorrection) {
  // Values from 30 to 480 are kept, after trimming (" 90 " gives "90"). Values below 30, empty,
  // non-numeric or negative become 60, so 29 gives 60 while 10 also gives 60. Values above 480
  // become 480, including a number too large for an int.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"10", "60"}, {"500", "480"}, {"45", "45"},  {"30", "30"},  {"29", "60"},   {"480", "480"},
      {"481", "480"}, {"", "60"},   {"abc", "60"}, {" 90 ", "90"}, {"-5", "60"}, {"99999999999", "480"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(CorrectMinuteCount(in), out) << "'" << in << "'";
}

TEST(SetupChecks, KindDefaultsAndGrantType) {
  // Kind 4 defaults to a local server on 1433 with Windows login, the "tavelo" user, the suggested
  // password, the pharmacy grant and 180 minutes.
  const SetupFields sqlServer = KindDefaults(4, "suggested");
  EXPECT_EQ(sqlServer.dbIp, "127.0.0.1");
  EXPECT_EQ(sqlServer.dbPort, "1433");
  EXPECT_TRUE(sqlServer.windowsAuth);
  EXPECT_EQ(sqlServer.dbUser, "tavelo");
  EXPECT_EQ(sqlServer.dbPwd, "suggested");
  EXPECT_EQ(sqlServer.grantType, "api_pharmacy");
  EXPECT_EQ(sqlServer.minuteCount, "180");

  // Kind 3 puts "odbcMysql" in the server field with the MySQL port and no Windows login.
  const SetupFields nfky = KindDefaults(3, "suggested");
  EXPECT_EQ(nfky.dbIp, "odbcMysql");
  EXPECT_EQ(nfky.dbPort, "3306");
  EXPECT_FALSE(nfky.windowsAuth);

  EXPECT_EQ(KindDefaults(10, "").grantType, "api_business");
  // With no kind, the local address stays, but port, password and grant are left empty; the
  // suggested password is ignored.
  const SetupFields none = KindDefaults(0, "suggested");
  EXPECT_EQ(none.dbIp, "127.0.0.1");
  EXPECT_EQ(none.dbPort, "");
  EXPECT_EQ(none.dbPwd, "");
  EXPECT_EQ(none.grantType, "");
}

// A temporary home holds the local settings file, and a recording database stands in for the
// server. The token function records each call's five arguments and returns tokenAnswer; tests
// replace tokenAnswer to act out refusals.
class SetupOnSqlServer : public ::testing::Test {
 protected:
  TempHome home;
  RecordingDatabase db;
  std::vector<std::vector<std::string>> tokenCalls;
  // The default answer is an acceptance whose extras.userName contains a quote, which checks that
  // the saved company name is quoted.
  std::string tokenAnswer =
      R"({"code":0,"success":true,"msg":"ok","data":{"value":"AT","expiration":"2030-01-01 00:00:00",)"
      R"("refreshToken":{"value":"RT","expiration":"2030-01-02 00:00:00"},"extras":{"userName":"O'Neil 大药房"}}})";

  SetupOptions Options() {
    SetupOptions o;
    o.platformUrl = "http://platform.invalid/";
    // Captures this, so a change to tokenAnswer made before RunSetup is what the call returns.
    o.getToken = [this](const std::string& base, const std::string& id, const std::string& secret,
                        const std::string& grant, const std::string& user) {
      tokenCalls.push_back({base, id, secret, grant, user});
      return tokenAnswer;
    };
    return o;
  }
  // Picks out settings-table statements by a fragment of the insert-or-update text; other executed
  // statements are ignored.
  std::vector<std::string> SettingsWrites() const {
    std::vector<std::string> out;
    for (const auto& c : db.calls)
      if (c.what == "exec" && c.sql.find("taveloConfig where configKey") != std::string::npos) out.push_back(c.sql);
    return out;
  }
  std::filesystem::path Ini() const { return home.path() / "bin" / "FormLayout.ini"; }
};

TEST_F(SetupOnSqlServer, SavesSevenKeysInOneBatchInsideATransactionThenTheLocalFile) {
  const SetupOutcome out = RunSetup(db, Complete(), Options());
  ASSERT_TRUE(out.saved) << out.refusal.message;
  EXPECT_EQ(out.stage, SetupStage::Done);

  ASSERT_EQ(tokenCalls.size(), 1u);
  // The arguments are the platform URL, the trimmed client id, the secret, the grant type for kind
  // 4, and the pharmacy id as the user.
  EXPECT_EQ(tokenCalls[0], (std::vector<std::string>{"http://platform.invalid/", "cid", "sec", "api_pharmacy", "10001"}));

  const std::string name = "O'Neil 大药房";
  // Seven keys in this order. The company name from the answer fills both pharmacyName and
  // businessName, and the pharmacy id also fills businessId.
  const std::string batch = MsSqlConfigSave("minuteCount", "45") + MsSqlConfigSave("pharmacyId", "10001") +
                            MsSqlConfigSave("pharmacyName", name) + MsSqlConfigSave("businessId", "10001") +
                            MsSqlConfigSave("businessName", name) + MsSqlConfigSave("clientId", "cid") +
                            MsSqlConfigSave("clientSecret", "sec");
  // A single exec holds all seven statements, so the save is one batch, not seven round trips.
  EXPECT_EQ(SettingsWrites(), std::vector<std::string>{batch});
  EXPECT_EQ(db.committed.back(), batch);
  const auto kinds = db.Kinds();
  ASSERT_GE(kinds.size(), 3u);
  // The last three calls are begin, exec and commit, so the batch runs inside its own transaction.
  EXPECT_EQ((std::vector<std::string>(kinds.end() - 3, kinds.end())),
            (std::vector<std::string>{"begin", "exec", "commit"}));

  // The connection keys of the main window, in FormLayout.ini, owner only.
  ASSERT_TRUE(std::filesystem::exists(Ini()));
  const auto perms = std::filesystem::status(Ini()).permissions();
  // No group or others permission bits, because the file holds the database password.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  const LocalSettings local = ReadLocalSettings();
  EXPECT_EQ(local.erpTypeId, "4");
  EXPECT_EQ(local.dbLoginType, "1");
  EXPECT_EQ(local.dbIp, "10.0.0.5");
  EXPECT_EQ(local.dbName, "hydee");
  EXPECT_EQ(local.dbPwd, "pw");
}

TEST_F(SetupOnSqlServer, BusinessKindAuthorizesAsBusiness) {
  // Kind 10 passes api_business as the grant argument.
  ASSERT_TRUE(RunSetup(db, Complete(10), Options()).saved);
  ASSERT_EQ(tokenCalls.size(), 1u);
  EXPECT_EQ(tokenCalls[0][3], "api_business");
}

TEST_F(SetupOnSqlServer, ARefusedOrFailedAuthorizationWritesNoSettings) {
  // Four kinds of failure: a nonzero numeric code, a code of "0" as text with success false, text
  // that is not JSON, and an acceptance with no company name. Platform messages are passed on as
  // they are; for the others the test only requires a non-empty refusal.
  const std::vector<std::pair<std::string, std::string>> answers = {
      {R"({"code":-1,"msg":"客户端认证失败"})", "客户端认证失败"},
      {R"({"code":"0","success":false,"msg":"停用"})", "停用"},
      {"not json", ""},
      // Accepted, but without the company name: an unreadable answer.
      {R"({"code":0,"success":true,"msg":"ok","data":{"value":"AT"}})", ""},
  };
  for (const auto& [answer, message] : answers) {
    // Clears the recorded calls so SettingsWrites sees only this run.
    db.calls.clear();
    tokenAnswer = answer;
    const SetupOutcome out = RunSetup(db, Complete(), Options());
    EXPECT_FALSE(out.saved) << answer;
    EXPECT_EQ(out.stage, SetupStage::Authorization) << answer;
    if (!message.empty()) {
      EXPECT_EQ(out.refusal.message, message);
    }
    EXPECT_FALSE(out.refusal.message.empty()) << answer;
    EXPECT_TRUE(SettingsWrites().empty()) << answer;
    // No local file either: it is written only after the settings save succeeds.
    EXPECT_FALSE(std::filesystem::exists(Ini())) << answer;
  }
}

TEST_F(SetupOnSqlServer, AFailedSaveRollsBackAndWritesNoLocalFile) {
  // Fails the exec that contains the clientSecret statement. Since all seven keys share one batch,
  // none of them may be committed.
  db.failContaining = "configKey = 'clientSecret'";
  const SetupOutcome out = RunSetup(db, Complete(), Options());
  EXPECT_FALSE(out.saved);
  EXPECT_EQ(out.stage, SetupStage::SettingsTable);
  EXPECT_EQ(db.Kinds().back(), "rollback");
  for (const auto& sql : db.committed) EXPECT_EQ(sql.find("taveloConfig where configKey"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Ini()));
}

TEST_F(SetupOnSqlServer, StoredValuesFillWhatWasNotGiven) {
  // The stored-settings query must match exactly, CR LF included. The key CLIENTID in capitals is
  // still recognised, but its stored value loses to the given "cid".
  db.answers[std::string(" SELECT a.configId, a.configKey, a.configValue, a.configNote, a.configTime ") + kCrLfText +
             " from taveloConfig as a " + kCrLfText] =
      MakeRows({"configId", "configKey", "configValue", "configNote", "configTime"},
               {{"1", "CLIENTID", " stored-id ", "", ""},
                {"2", "clientSecret", "stored-secret", "", ""},
                {"3", "minuteCount", "500", "", ""},
                {"4", "pharmacyId", "stored-user", "", ""}});
  SetupFields given = Complete();
  given.clientSecret.clear();
  given.minuteCount.clear();
  const SetupOutcome out = RunSetup(db, given, Options());
  ASSERT_TRUE(out.saved) << out.refusal.message;
  ASSERT_EQ(tokenCalls.size(), 1u);
  // Given on the command line: kept; not given: the stored value; 500 corrected.
  EXPECT_EQ(tokenCalls[0][1], "cid");
  EXPECT_EQ(tokenCalls[0][2], "stored-secret");
  EXPECT_EQ(tokenCalls[0][4], "10001");
  // The stored 500 fills the empty minute count and is corrected to 480, the same rule as
  // CorrectMinuteCount.
  EXPECT_EQ(out.fields.minuteCount, "480");
}

TEST_F(SetupOnSqlServer, RefusalsBeforeTheConnectionOpenNothing) {
  SetupFields victop = Complete(9);
  // Kind 9 is refused before anything touches the database.
  SetupOutcome out = RunSetup(db, victop, Options());
  EXPECT_EQ(out.refusal.message, kSetupNotIntegrated);
  EXPECT_TRUE(db.calls.empty());

  db.failOpen = true;
  // When the connection fails to open, setup stops at the Connection stage before any token call.
  out = RunSetup(db, Complete(), Options());
  EXPECT_EQ(out.stage, SetupStage::Connection);
  EXPECT_EQ(out.refusal.message, kSetupConnectFailed);
  EXPECT_TRUE(tokenCalls.empty());
}

}  // namespace
}  // namespace tavelo::testing
