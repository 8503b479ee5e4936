/*
 * Carries out the setup wizard's steps without a window: field checks, database listing, a
 * connection test, database preparation under the push lock, loading stored platform settings,
 * authorisation with the platform, a transactional write of the settings table and the local
 * connection keys. Every database step first builds a TTaveloErp descriptor from the fields
 * through SetupErp. The Database passed in is shared between steps: Reopen closes and reopens it,
 * and the connection TestConnection leaves open is the one preparation, loading and saving use.
 * RunSetup chains the steps and records in SetupOutcome::stage the step it reached, so a failure
 * reports where it stopped.
 */
#include "engine/Setup.h"

#include <nlohmann/json.hpp>

#include "engine/PushLock.h"
#include "model/SqlText.h"
#include "util/DayLog.h"
#include "platform/UnitTaveloPharmacy.h"
#include "store/ConfigSql.h"
#include "util/Numbers.h"

namespace tavelo {

namespace {

using nlohmann::ordered_json;

// A non-empty message is what makes SetupCheck::ok() false; the field tells the wizard which
// control to focus.
SetupCheck Refuse(const char* message, SetupField field) { return SetupCheck{message, field}; }

bool IsMySql(const TTaveloErp& erp) { return DialectOf(erp.dbType) == Dialect::MySql; }

// Opens the database anew with the descriptor's connection.
void Reopen(db::Database& database, const TTaveloErp& erp, const OdbcOptions& odbc) {
  // Closing first drops a connection opened by an earlier step with other fields. ListDatabases
  // opens without a database name and TestConnection opens with one.
  if (database.IsOpen()) database.Close();
  database.Open(OdbcConnectionString(erp, odbc));
}

// Access and refresh tokens are bearer secrets; the day log keeps the rest.
std::string MaskedAnswer(const std::string& text) {
  try {
    return MaskTokens(ordered_json::parse(text));
  } catch (const std::exception&) {
    return text;
  }
}

}  // namespace

const char* SetupFieldName(SetupField field) {
  switch (field) {
    // SetupField::None maps to no control name.
    case SetupField::None: return "";
    case SetupField::erpType: return "edt_erpType";
    case SetupField::dbIp: return "edt_dbIp";
    case SetupField::dbUser: return "edt_dbUser";
    case SetupField::dbName: return "edt_dbName";
    case SetupField::clientId: return "edt_clientId";
    case SetupField::clientSecret: return "edt_clientSecret";
    case SetupField::pharmacyId: return "edt_pharmacyId";
    case SetupField::grantType: return "edt_grantType";
  }
  return "";
}

const char* SetupStageName(SetupStage stage) {
  switch (stage) {
    case SetupStage::Checks: return "checks";
    case SetupStage::Connection: return "connection test";
    case SetupStage::Preparation: return "preparation";
    case SetupStage::Credentials: return "platform fields";
    case SetupStage::Authorization: return "authorization";
    case SetupStage::SettingsTable: return "settings table";
    case SetupStage::LocalFile: return "local settings file";
    case SetupStage::Done: return "done";
  }
  return "";
}

std::string GrantTypeOf(int erpIndex) {
  // Ordinal 0 is "no kind chosen" and gets no grant type. The business ordinal gets kGrantBusiness
  // and every other kind kGrantPharmacy.
  if (GetErpKind(erpIndex).ordinal == 0) return {};
  return erpIndex == kBusinessOrdinal ? kGrantBusiness : kGrantPharmacy;
}

SetupFields KindDefaults(int erpIndex, const std::string& suggestedPassword) {
  SetupFields f;
  const TTaveloErp erp = GetErpKind(erpIndex);
  f.erpIndex = erp.ordinal;
  f.dbIp = "127.0.0.1";
  // With no kind chosen, only the server, the grant type and the minute count are set. A MySQL
  // kind gets the "odbcMysql" data source name, port 3306 and SQL login; any other kind gets port
  // 1433 with Windows authentication. The platform fields stay empty because f starts
  // default-constructed.
  if (erp.ordinal != 0) {
    const bool mysql = IsMySql(erp);
    f.dbIp = mysql ? "odbcMysql" : "127.0.0.1";
    f.dbPort = mysql ? "3306" : "1433";
    f.windowsAuth = !mysql;
    f.dbUser = "tavelo";
    f.dbPwd = suggestedPassword;
  }
  f.grantType = GrantTypeOf(erp.ordinal);
  f.minuteCount = "180";
  return f;
}

TTaveloErp SetupErp(const SetupFields& fields, bool withDatabaseName) {
  TTaveloErp erp = GetErpKind(fields.erpIndex);
  // Every text field is trimmed here, so later steps see the same values whatever spacing the user
  // typed.
  erp.dbLoginType = fields.windowsAuth ? "0" : "1";
  erp.dbIp = Trim(fields.dbIp);
  erp.dbPort = Trim(fields.dbPort);
  erp.dbUser = Trim(fields.dbUser);
  erp.dbPwd = Trim(fields.dbPwd);
  erp.dbName = withDatabaseName ? Trim(fields.dbName) : std::string();
  return erp;
}

SetupCheck CheckDatabaseListFields(const SetupFields& fields) {
  const TTaveloErp erp = SetupErp(fields, false);
  // The order of the tests decides which single field is reported when several are missing.
  if (erp.ordinal == 0) return Refuse(kSetupNoErpKind, SetupField::erpType);
  if (erp.dbIp.empty()) return Refuse(kSetupNoServer, SetupField::dbIp);
  if (erp.dbUser.empty()) return Refuse(kSetupNoLogin, SetupField::dbUser);
  return {};
}

DatabaseList ListDatabases(db::Database& database, const SetupFields& fields, const OdbcOptions& odbc) {
  DatabaseList list;
  const TTaveloErp erp = SetupErp(fields, false);
  list.check = CheckDatabaseListFields(fields);
  if (!list.check.ok()) return list;
  try {
    Reopen(database, erp, odbc);
    // On MySQL the query returns the data source's current database rather than a list, so an
    // empty result there produces the notice below. Rows whose first cell is empty are skipped.
    const db::Rows rows = database.Query(IsMySql(erp) ? CurrentDatabaseSql(erp) : DatabaseListSql(erp));
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (!rows.row(i).empty() && !rows.row(i)[0].empty()) list.names.push_back(rows.row(i)[0]);
  } catch (const std::exception& e) {
    // Any failure to open or query becomes the one connect-failed refusal, with the driver's text
    // kept in detail.
    list.check = Refuse(kSetupConnectFailed, SetupField::None);
    list.detail = e.what();
    return list;
  }
  if (list.names.empty() && IsMySql(erp)) list.notice = kSetupNoDefaultDatabase;
  return list;
}

SetupCheck CheckConnectionFields(const SetupFields& fields) {
  const TTaveloErp erp = SetupErp(fields, true);
  if (erp.ordinal == 0) return Refuse(kSetupNoErpKind, SetupField::erpType);
  // Ordinals 1 and 9 are refused even though they are valid kinds.
  if (erp.ordinal == 1 || erp.ordinal == 9) return Refuse(kSetupNotIntegrated, SetupField::erpType);
  if (erp.dbIp.empty()) return Refuse(kSetupNoServer, SetupField::dbIp);
  if (erp.dbUser.empty()) return Refuse(kSetupNoLogin, SetupField::dbUser);
  if (erp.dbName.empty()) return Refuse(kSetupNoDatabaseName, SetupField::dbName);
  return {};
}

SetupCheck TestConnection(db::Database& database, const SetupFields& fields, const OdbcOptions& odbc,
                          std::string* detail) {
  const TTaveloErp erp = SetupErp(fields, true);
  try {
    Reopen(database, erp, odbc);
    // The query serves only as a probe; its rows are discarded.
    database.Query(ServerTimeSql(erp));
  } catch (const std::exception& e) {
    if (detail) *detail = e.what();
    return Refuse(kSetupConnectFailed, SetupField::None);
  }
  return {};
}

PreparationReport PrepareSetupDatabase(db::Database& database, const SetupFields& fields,
                                       const std::string& startDate) {
  // Retiring old documents writes the marks an uploading agent writes.
  const TTaveloErp erp = SetupErp(fields, true);
  // The lock object lives until the function returns, so the whole preparation runs while it is
  // held.
  const ScopedPushLock lock(database, erp, kPushLockBusyPreparation);
  return PrepareLogStore(database, erp, startDate);
}

void LoadStoredSettings(db::Database& database, const SetupFields& fields, SetupFields& into, bool onlyEmpty) {
  // The descriptor comes from fields while the values go into into. RunSetup passes the same
  // object as both.
  LoadSettingsRows(database, SetupErp(fields, true),
                   {{"clientId", &into.clientId},
                    {"clientSecret", &into.clientSecret},
                    {"pharmacyId", &into.pharmacyId},
                    {"pharmacyName", &into.pharmacyName},
                    {"minuteCount", &into.minuteCount}},
                   onlyEmpty);
}

SetupCheck CheckCredentialFields(const SetupFields& fields) {
  // IsBlank rejects fields that hold only spaces, which Trim would otherwise turn into empty
  // credentials.
  if (IsBlank(fields.clientId)) return Refuse(kSetupNoClientId, SetupField::clientId);
  if (IsBlank(fields.clientSecret)) return Refuse(kSetupNoClientSecret, SetupField::clientSecret);
  if (IsBlank(fields.pharmacyId)) return Refuse(kSetupNoUserId, SetupField::pharmacyId);
  if (IsBlank(fields.grantType)) return Refuse(kSetupNoGrantType, SetupField::grantType);
  return {};
}

std::string CorrectMinuteCount(const std::string& minuteCount) {
  long long n = 0;
  if (!ParseWholeNumber(Trim(minuteCount), n)) n = 0;
  // "25" becomes "60", "abc" counts as 0 and becomes "60", "500" becomes "480", and " 90 " becomes
  // "90". Values from 30 to 480 are kept as numbers.
  if (n < 30) return "60";
  if (n > 480) return "480";
  return std::to_string(n);
}

Authorization Authorize(const std::string& platformUrl, const SetupFields& fields, const TokenFunction& getToken) {
  Authorization result;
  try {
    // A supplied getToken replaces GetToken with the same trimmed arguments; pharmacyId is passed
    // as the grant value.
    const std::string text =
        getToken ? getToken(platformUrl, Trim(fields.clientId), Trim(fields.clientSecret), Trim(fields.grantType),
                            Trim(fields.pharmacyId))
                 : GetToken(platformUrl, Trim(fields.clientId), Trim(fields.clientSecret), Trim(fields.grantType),
                            Trim(fields.pharmacyId));
    // A parse failure throws and ends in the catch below as a failed authorisation.
    const ordered_json answer = ordered_json::parse(text);
    if (IsAccepted(answer)) {
      WriteSuccessLog("获取授权成功" + MaskedAnswer(text));
      result.accepted = true;
      result.message = MemberText(answer, "msg");
      // A missing member is an unreadable answer, as in the wizard.
      result.companyName = answer.at("data").at("extras").at("userName").get<std::string>();
      return result;
    }
    WriteFailLog("获取授权失败" + MaskedAnswer(text));
    // A rejected answer keeps accepted false and reports the platform's "msg".
    result.message = MemberText(answer, "msg");
  } catch (const std::exception& e) {
    WriteErrorLog(e.what());
    result.accepted = false;
    result.companyName.clear();
    result.message = e.what();
  }
  return result;
}

void SaveSettingsTable(db::Database& database, const SetupFields& fields) {
  const TTaveloErp erp = SetupErp(fields, true);
  // The values are trimmed once; userId and name are each written under both the pharmacy and the
  // business keys.
  const std::string minuteCount = Trim(fields.minuteCount), userId = Trim(fields.pharmacyId),
                    name = Trim(fields.pharmacyName), clientId = Trim(fields.clientId),
                    secret = Trim(fields.clientSecret);
  // A half-written settings table would pair new credentials with an old
  // identity; the keys go in together or not at all.
  database.BeginTransaction();
  try {
    switch (DialectOf(erp.dbType)) {
      case Dialect::MsSql: {
        // Seven save statements joined into one batch and sent in a single Execute.
        std::string batch;
        const std::pair<const char*, const std::string*> keys[] = {
            {"minuteCount", &minuteCount}, {"pharmacyId", &userId}, {"pharmacyName", &name},
            {"businessId", &userId},       {"businessName", &name}, {"clientId", &clientId},
            {"clientSecret", &secret},
        };
        for (const auto& [key, value] : keys) {
          TTaveloConfig config;
          config.configKey = key;
          config.configValue = *value;
          batch += ConfigSaveSql(erp, config);
        }
        database.Execute(batch);
        break;
      }
      case Dialect::MySql: {
        const std::pair<const char*, const std::string*> keys[] = {
            {"minuteCount", &minuteCount}, {"clientId", &clientId}, {"clientSecret", &secret},
            {"pharmacyId", &userId},       {"pharmacyName", &name}, {"businessId", &userId},
            {"businessName", &name},
        };
        // The same seven keys are saved one statement at a time, all inside the open transaction.
        for (const auto& [key, value] : keys) SaveConfigValue(database, erp, key, *value);
        break;
      }
      case Dialect::None:
        // No dialect writes nothing, but the empty transaction is still committed.
        break;
    }
    database.Commit();
  } catch (...) {
    try {
      // A rollback failure is swallowed so the original database error is the one rethrown.
      if (database.InTransaction()) database.Rollback();
    } catch (const std::exception&) {
    }
    throw;
  }
}

LocalSettings LocalSettingsOf(const SetupFields& fields) {
  LocalSettings s;
  // Only connection keys are written; the platform credentials live in the settings table.
  s.erpTypeId = std::to_string(fields.erpIndex);
  s.dbLoginType = fields.windowsAuth ? "0" : "1";
  s.dbIp = Trim(fields.dbIp);
  s.dbPort = Trim(fields.dbPort);
  s.dbUser = Trim(fields.dbUser);
  s.dbPwd = Trim(fields.dbPwd);
  s.dbName = Trim(fields.dbName);
  return s;
}

SetupOutcome RunSetup(db::Database& database, const SetupFields& given, const SetupOptions& options) {
  SetupOutcome out;
  out.fields = given;
  SetupFields& f = out.fields;
  // The grant type always follows the ERP kind, overriding whatever the caller passed.
  f.grantType = GrantTypeOf(f.erpIndex);

  // The stage is set before each step, so an early return leaves it naming the step that refused.
  out.stage = SetupStage::Checks;
  out.refusal = CheckConnectionFields(f);
  if (!out.refusal.ok()) return out;

  out.stage = SetupStage::Connection;
  out.refusal = TestConnection(database, f, options.odbc, &out.detail);
  if (!out.refusal.ok()) return out;

  out.stage = SetupStage::Preparation;
  try {
    out.preparation = PrepareSetupDatabase(database, f, options.startDate);
    // onlyEmpty keeps the platform fields the caller supplied and fills the rest from the settings
    // table.
    LoadStoredSettings(database, f, f, true);
  } catch (const std::exception& e) {
    out.refusal.message = e.what();
    return out;
  }
  // A minute count still blank after loading falls back to "180".
  if (IsBlank(f.minuteCount)) f.minuteCount = "180";

  out.stage = SetupStage::Credentials;
  out.refusal = CheckCredentialFields(f);
  if (!out.refusal.ok()) return out;
  // Corrected only after the credentials pass, so the saved value always lies between 30 and 480.
  f.minuteCount = CorrectMinuteCount(f.minuteCount);

  out.stage = SetupStage::Authorization;
  const Authorization auth = Authorize(options.platformUrl, f, options.getToken);
  if (!auth.accepted) {
    out.refusal.message = auth.message;
    return out;
  }
  // The company name from the platform replaces any given pharmacy name and is what gets saved.
  f.pharmacyName = auth.companyName;

  out.stage = SetupStage::SettingsTable;
  try {
    SaveSettingsTable(database, f);
  } catch (const std::exception& e) {
    out.refusal.message = e.what();
    return out;
  }

  out.stage = SetupStage::LocalFile;
  try {
    // The local file is written after the settings table, so a failure here leaves the table saved
    // while saved stays false.
    WriteLocalSettings(LocalSettingsOf(f));
  } catch (const std::exception& e) {
    out.refusal.message = e.what();
    return out;
  }
  out.stage = SetupStage::Done;
  out.saved = true;
  return out;
}

}  // namespace tavelo
