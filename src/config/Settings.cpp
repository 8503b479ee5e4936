/*
 * Connects the two settings stores. The local FormLayout.ini is reached through IniValue, with
 * connection keys under kMainSection and agent options under kAgentSection, and the ERP's settings
 * table is reached through ConfigLoadSql and ConfigSaveSql. ReadLocalSettings feeds
 * ErpFromLocalSettings, which picks the ERP kind and copies the connection fields into it; that
 * erp then chooses the SQL that LoadPlatformSettings and SaveConfigValue run. Each IniValue call
 * reloads the file, so reading the agent options reads it once per key.
 */
#include "config/Settings.h"

#include <utility>

#include "config/IniFile.h"
#include "model/SqlText.h"
#include "store/ConfigSql.h"
#include "util/Md5.h"
#include "util/Numbers.h"

namespace tavelo {

namespace {

// A decimal integer that fits 32 bits, as the settings keep their numbers.
bool ParseInteger(const std::string& text, long long& out) {
  // The range check rejects values such as "3000000000" that parse but do not fit an int.
  return ParseWholeNumber(text, out) && out >= INT32_MIN && out <= INT32_MAX;
}

std::string NormaliseInteger(const std::string& text) {
  long long n = 0;
  // Text that is not a 32-bit integer, empty text included, becomes "0"; otherwise it becomes the
  // decimal text of the parsed value.
  return ParseInteger(text, n) ? std::to_string(n) : "0";
}

}  // namespace

int MinuteCountValue(const std::string& minuteCount) {
  long long n = 0;
  // The text is trimmed first, so " 30 " gives 30, while empty or non-numeric text gives 180; zero
  // and negative numbers pass through unchanged.
  return ParseInteger(Trim(minuteCount), n) ? static_cast<int>(n) : 180;
}

namespace {

// The seven keys in the order the file has always listed them. On reading,
// the two numbers are normalised whenever their key exists, empty value included.
void LocalSettingsFile(LocalSettings& s, IniMode mode) {
  // The same table serves reads and writes; each entry points into s, so IniValue fills or stores
  // the fields in place.
  const SettingKey keys[] = {
      {"erpTypeId", &s.erpTypeId}, {"dbLoginType", &s.dbLoginType}, {"dbIp", &s.dbIp},     {"dbPort", &s.dbPort},
      {"dbUser", &s.dbUser},       {"dbPwd", &s.dbPwd},             {"dbName", &s.dbName},
  };
  for (const auto& [key, field] : keys) {
    const bool present = IniValue(kMainSection, key, *field, mode);
    // Only keys that exist are normalised, so an absent erpTypeId stays empty rather than becoming
    // "0".
    if (present && mode == IniMode::Read && (field == &s.erpTypeId || field == &s.dbLoginType))
      *field = NormaliseInteger(*field);
  }
}

}  // namespace

LocalSettings ReadLocalSettings() {
  LocalSettings s;
  LocalSettingsFile(s, IniMode::Read);
  return s;
}

void WriteLocalSettings(const LocalSettings& settings) {
  // A copy is taken because LocalSettingsFile and IniValue take their fields by non-const
  // reference, even when writing.
  LocalSettings s = settings;
  LocalSettingsFile(s, IniMode::Write);
}

TTaveloErp ErpFromLocalSettings(const LocalSettings& settings) {
  long long ordinal = 0;
  // An erpTypeId that is not an integer selects ordinal 0.
  if (!ParseInteger(settings.erpTypeId, ordinal)) ordinal = 0;
  TTaveloErp erp = GetErpKind(static_cast<int>(ordinal));
  erp.dbLoginType = settings.dbLoginType;
  erp.dbIp = settings.dbIp;
  erp.dbPort = settings.dbPort;
  erp.dbUser = settings.dbUser;
  erp.dbPwd = settings.dbPwd;
  erp.dbName = settings.dbName;
  return erp;
}

AgentOptions ReadAgentOptions() {
  AgentOptions o;
  // The built-in digests are set before the file is read, so the file's keys can replace them.
  o.settingsPasswordMd5 = Md5Hex("580273");
  o.uploadPasswordMd5 = Md5Hex("917408");
  std::string v;
  if (IniValue(kAgentSection, "odbcDriver", v, IniMode::Read) && !v.empty()) o.odbcDriver = v;
  // IniValue leaves text unchanged when a key is absent, so v is cleared before every read to keep
  // one key's value out of the next one's.
  v.clear();
  long long n = 0;
  // Positive whole numbers; anything else keeps the default.
  const std::pair<const char*, int*> positive[] = {{"dbConnectTimeout", &o.dbConnectTimeoutSeconds},
                                                   {"httpConnectTimeout", &o.httpConnectTimeoutSeconds},
                                                   {"httpTimeout", &o.httpTimeoutSeconds},
                                                   {"maxElementsPerPost", &o.maxElementsPerPost},
                                                   {"isolateExtraRequests", &o.isolateExtraRequests},
                                                   {"heldRetryHours", &o.heldRetryHours},
                                                   {"keepStockHistoryDays", &o.keepStockHistoryDays}};
  for (const auto& [key, field] : positive) {
    v.clear();
    // Zero, negative or non-numeric values keep the default.
    if (IniValue(kAgentSection, key, v, IniMode::Read) && ParseInteger(v, n) && n > 0) *field = static_cast<int>(n);
  }
  v.clear();
  // Any integer counts here: 0 turns isolation off and any other integer turns it on; a non-number
  // keeps the default.
  if (IniValue(kAgentSection, "isolateRefused", v, IniMode::Read) && ParseInteger(v, n)) o.isolateRefused = n != 0;
  // These three are read straight into their fields, so an absent key keeps the default, but a
  // present key with an empty value replaces it with empty text.
  IniValue(kAgentSection, "defaultDbPassword", o.defaultDbPassword, IniMode::Read);
  IniValue(kAgentSection, "settingsPasswordMd5", o.settingsPasswordMd5, IniMode::Read);
  IniValue(kAgentSection, "uploadPasswordMd5", o.uploadPasswordMd5, IniMode::Read);
  return o;
}

void LoadSettingsRows(db::Database& database, const TTaveloErp& erp, std::initializer_list<SettingKey> keys,
                      bool onlyEmpty) {
  const std::string sql = ConfigLoadSql(erp);
  // When ConfigLoadSql yields no statement for this erp, nothing is read and every field keeps its
  // value.
  if (sql.empty()) return;
  const db::Rows rows = database.Query(sql);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string& key = rows.Get(i, "configKey");
    // Get throws DbError when the result has no configKey column.
    for (const auto& [name, field] : keys)
      if (EqualsNoCase(key, name) && !(onlyEmpty && !IsBlank(*field))) *field = Trim(rows.Get(i, "configValue"));
  }
}

void LoadPlatformSettings(db::Database& database, const TTaveloErp& erp, TTaveloPlatform& platform) {
  LoadSettingsRows(database, erp,
                   {{"clientId", &platform.clientId},
                    {"clientSecret", &platform.clientSecret},
                    {"pharmacyId", &platform.pharmacyId},
                    {"pharmacyName", &platform.pharmacyName},
                    {"businessId", &platform.businessId},
                    {"businessName", &platform.businessName},
                    {"minuteCount", &platform.minuteCount}});
}

// The erp is taken by value so that prepareStep can be changed without touching the caller's copy.
void SaveConfigValue(db::Database& database, TTaveloErp erp, const std::string& key, const std::string& value) {
  TTaveloConfig config;
  config.configKey = key;
  config.configValue = value;
  switch (DialectOf(erp.dbType)) {
    case Dialect::MsSql:
      // On SQL Server, an empty prepareStep asks for the single batch that both inserts and
      // updates.
      erp.prepareStep.clear();
      database.Execute(ConfigSaveSql(erp, config));
      break;
    case Dialect::MySql: {
      // On MySQL, step "1" asks for the existence query; any row returned selects "101" for the
      // update, and none selects "201" for the insert. The two statements run separately.
      erp.prepareStep = "1";
      const bool exists = !database.Query(ConfigSaveSql(erp, config)).empty();
      erp.prepareStep = exists ? "101" : "201";
      database.Execute(ConfigSaveSql(erp, config));
      break;
    }
    // A kind with no dialect writes nothing and reports nothing.
    case Dialect::None:
      break;
  }
}

}  // namespace tavelo
