// Settings: the local settings file (connection), the agent options and the
// settings table (platform credentials, identity, interval).
#pragma once

#include <initializer_list>
#include <string>

#include "db/Database.h"
#include "model/UnitTaveloType.h"
#include "platform/TaveloPlatform.h"
#include "store/Connection.h"

namespace tavelo {

// minuteCount as a number: its decimal value, 180 for anything else.
int MinuteCountValue(const std::string& minuteCount);

// Section of the connection keys in FormLayout.ini.
inline constexpr const char* kMainSection = "FrmMain_tavelopushdata";

// The seven connection keys of the local settings file.
struct LocalSettings {
  std::string erpTypeId;
  std::string dbLoginType;
  std::string dbIp;
  std::string dbPort;
  std::string dbUser;
  std::string dbPwd;
  std::string dbName;
};

// Read: absent keys stay empty; erpTypeId and dbLoginType, when their key
// exists, are normalised to decimal integers ("0" for anything else, an
// empty value included).
LocalSettings ReadLocalSettings();
void WriteLocalSettings(const LocalSettings& settings);

// GetErpKind of erpTypeId with the six connection values copied in.
TTaveloErp ErpFromLocalSettings(const LocalSettings& settings);

// Options of this agent that the installed base has no key for. Kept in
// their own section of FormLayout.ini; every one has a default.
struct AgentOptions {
  std::string odbcDriver = kDefaultSqlServerDriver;  // ODBC driver for the SQL Server kinds
  int dbConnectTimeoutSeconds = 15;
  // Platform exchanges: without a connection / in all; a silent platform
  // must not hold the agent forever.
  int httpConnectTimeoutSeconds = 15;
  int httpTimeoutSeconds = 300;
  std::string defaultDbPassword = "580273";  // the wizard's suggestion for a new setup
  // Digests of the operation passwords (settings window, upload now).
  std::string settingsPasswordMd5;
  std::string uploadPasswordMd5;
  // Elements (documents, catalogue entries) per request of a bounded upload.
  int maxElementsPerPost = 1000;
  // A refused request of several documents is split to find the one the
  // platform refuses (ISOLATEREFUSED=0 turns it off); at most this many
  // extra requests per upload and cycle; a held document is tried again
  // alone after this many hours.
  bool isolateRefused = true;
  int isolateExtraRequests = 32;
  int heldRetryHours = 24;
  // Days of stock history kept (KEEPSTOCKHISTORYDAYS); 0 keeps everything.
  int keepStockHistoryDays = 0;
};
inline constexpr const char* kAgentSection = "TaveloPush";
AgentOptions ReadAgentOptions();

// A settings key and the field that holds its value.
struct SettingKey {
  const char* name;
  std::string* field;
};

// Runs ConfigLoadSql and stores each row's trimmed value into the field of
// its key (matched without regard to case); other rows are ignored. With
// onlyEmpty, a field that already holds a value keeps it. Throws the
// database error when the table cannot be read.
void LoadSettingsRows(db::Database& database, const TTaveloErp& erp, std::initializer_list<SettingKey> keys,
                      bool onlyEmpty = false);

// Runs ConfigLoadSql and sets each known key's field to its trimmed value
// (keys matched without regard to case); other rows are ignored. Throws the
// database error when the table cannot be read.
void LoadPlatformSettings(db::Database& database, const TTaveloErp& erp, TTaveloPlatform& platform);

// Inserts or updates one settings row with an empty note: one batch on SQL
// Server, the existence query then the insert or update on MySQL.
void SaveConfigValue(db::Database& database, TTaveloErp erp, const std::string& key, const std::string& value);

}  // namespace tavelo
