// Setting the agent up: the settings wizard's work without its window. Each
// page's step is a function of its own (the desktop wizard calls them one
// page at a time); RunSetup runs them all in order for the command line.
//
// Every step that takes a Database or reaches the platform blocks until the
// server or the platform answered (the preparation can take minutes on a
// large ERP database): call them off a window's thread. The Database passed
// in is borrowed for the call only and must not be the push engine's
// connection while a cycle may run on it. The checks without a Database or
// an address are pure.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "config/Settings.h"
#include "db/Database.h"
#include "model/UnitTaveloType.h"
#include "store/Connection.h"
#include "engine/Preparation.h"

namespace tavelo {

// The wizard's messages, byte for byte as users know them.
inline constexpr const char* kSetupNoErpKind = " 未选择 GSP的ERP类型？ 无法获取【数据库名】列表 ";
inline constexpr const char* kSetupNotIntegrated = " 该选择的ERP类型？ 未完成对接，无法使用！";
inline constexpr const char* kSetupNoServer = " 必须配置 服务器地址与端口（默认）！ ";
inline constexpr const char* kSetupNoLogin = " 必须配置 登录用户名（默认）！ ";
inline constexpr const char* kSetupNoDatabaseName = " 必须配置 数据库名称（下拉选择）！ ";
inline constexpr const char* kSetupConnectFailed = " 连接数据库失败！配置错误 ";
inline constexpr const char* kSetupNoDefaultDatabase = "odbcMysql 未指定默认数据库！";
inline constexpr const char* kSetupNoClientId = "clientId 不能为空？";
inline constexpr const char* kSetupNoClientSecret = "密钥 不能为空？";
inline constexpr const char* kSetupNoUserId = "userId 不能为空？";
inline constexpr const char* kSetupNoGrantType = "类型 不能为空？";

// The wizard's fields. Texts are used trimmed where the wizard trims them.
struct SetupFields {
  int erpIndex = 0;  // list index of the ERP kind = its ordinal
  std::string dbIp;
  std::string dbPort;
  bool windowsAuth = false;  // dbLoginType "0" when set, else "1"
  std::string dbUser;
  std::string dbPwd;
  std::string dbName;
  std::string clientId;
  std::string clientSecret;
  std::string pharmacyId;  // the wizard's "UserId"
  std::string pharmacyName;
  std::string minuteCount = "180";
  std::string grantType;
};

// The field a refusal is about (the wizard focuses it).
enum class SetupField { None, erpType, dbIp, dbUser, dbName, clientId, clientSecret, pharmacyId, grantType };
const char* SetupFieldName(SetupField field);

struct SetupCheck {
  std::string message;  // empty: passed
  SetupField field = SetupField::None;
  bool ok() const { return message.empty(); }
};

// "api_business" for the business kind, "api_pharmacy" for any other chosen kind.
std::string GrantTypeOf(int erpIndex);

// What choosing a kind puts into the fields: server, port, login and the
// suggested password for the kind's database family, the grant type, the
// platform fields emptied and the minute count back at "180".
SetupFields KindDefaults(int erpIndex, const std::string& suggestedPassword);

// The wizard's descriptor: the registry row with the trimmed connection fields.
TTaveloErp SetupErp(const SetupFields& fields, bool withDatabaseName);

// "数据库列表": checks, then the databases the login can see (on mysql-odbc
// the data source's own database).
struct DatabaseList {
  SetupCheck check;  // a refused field or the connection failure
  std::vector<std::string> names;
  std::string notice;  // kSetupNoDefaultDatabase when mysql-odbc names none
  std::string detail;  // the driver's message of a failed connection
};
SetupCheck CheckDatabaseListFields(const SetupFields& fields);
DatabaseList ListDatabases(db::Database& database, const SetupFields& fields, const OdbcOptions& odbc);

// "测试并下一步": the page-1 checks in the wizard's order, then the
// connection test. On success the database stays open in the chosen
// database for the next steps. The driver's own message of a failed
// connection goes to detail.
SetupCheck CheckConnectionFields(const SetupFields& fields);
SetupCheck TestConnection(db::Database& database, const SetupFields& fields, const OdbcOptions& odbc,
                          std::string* detail = nullptr);

// "创建并下一步": the preparation sequence (an error creating the MySQL
// column-work procedure is thrown), then the stored settings into the
// platform fields. onlyEmpty keeps fields the caller already filled.
// The preparation holds the database's push lock; while another agent
// uploads it throws PushLockBusy (engine/PushLock.h) and changes nothing.
PreparationReport PrepareSetupDatabase(db::Database& database, const SetupFields& fields,
                                       const std::string& startDate);
void LoadStoredSettings(db::Database& database, const SetupFields& fields, SetupFields& into, bool onlyEmpty);

// "保存完成", step 1: the required platform fields in the wizard's order.
SetupCheck CheckCredentialFields(const SetupFields& fields);
// Step 2: below 30 (not a number counts as 0) becomes "60", above 480 "480".
std::string CorrectMinuteCount(const std::string& minuteCount);

// Step 3: GetToken with the trimmed credentials; day logs as the wizard
// writes them (the tokens of an accepted answer masked).
using TokenFunction = std::function<std::string(const std::string& baseUrl, const std::string& clientId,
                                                const std::string& clientSecret, const std::string& grantType,
                                                const std::string& grantValue)>;
struct Authorization {
  bool accepted = false;
  std::string message;      // the platform's "msg", or the exception's message
  std::string companyName;  // data.extras.userName of an accepted answer
};
Authorization Authorize(const std::string& platformUrl, const SetupFields& fields, const TokenFunction& getToken);

// Step 4: the seven keys of the settings table, all or none (one
// transaction). Throws the database error after rolling back.
void SaveSettingsTable(db::Database& database, const SetupFields& fields);

// The connection keys the main window writes to bin/FormLayout.ini after a save.
LocalSettings LocalSettingsOf(const SetupFields& fields);

// The whole wizard in one run.
enum class SetupStage { Checks, Connection, Preparation, Credentials, Authorization, SettingsTable, LocalFile, Done };
const char* SetupStageName(SetupStage stage);

struct SetupOptions {
  std::string platformUrl;
  std::string startDate = "2020-03-01";
  OdbcOptions odbc;
  TokenFunction getToken;  // GetToken when empty
};

struct SetupOutcome {
  bool saved = false;  // settings table and local file written
  SetupStage stage = SetupStage::Checks;  // where it stopped (Done when saved)
  SetupCheck refusal;                     // what stopped it
  std::string detail;                     // a driver's message behind a refusal
  PreparationReport preparation;
  SetupFields fields;  // as saved: stored values filled in, minute count corrected, company name
};

// given: the fields as the caller has them. Platform fields left empty are
// taken from the settings table, as the wizard's last page shows them; an
// empty minute count becomes the stored one, else "180". Nothing is written
// to the settings table or the local file unless the platform accepted the
// credentials.
SetupOutcome RunSetup(db::Database& database, const SetupFields& given, const SetupOptions& options);

}  // namespace tavelo
