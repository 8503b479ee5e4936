// Connection, settings-table and push-lock statements for `tavelo-push sql`.
#include "cli/SqlCommand.h"
#include "store/UnitTaveloPlatform.h"

namespace tavelo::cli {

// Every builder here reads c.erp, and ConfigSaveSql alone also reads a record, c.config. The two
// settings-table entries carry RecordKind::Config and all the others None, and no entry lists
// extra context values, so a --erp ordinal is enough for the connection-string, database-list,
// server-time and push-lock statements.
std::vector<SqlBuilderEntry> ConnectionBuilders() {
  return {
      {"BuildConnectionString", RecordKind::None, [](const SqlContext& c) { return BuildConnectionString(c.erp); }, {}},
      {"OdbcConnectionString", RecordKind::None, [](const SqlContext& c) { return OdbcConnectionString(c.erp); }, {}},
      {"DatabaseListSql", RecordKind::None, [](const SqlContext& c) { return DatabaseListSql(c.erp); }, {}},
      {"CurrentDatabaseSql", RecordKind::None, [](const SqlContext& c) { return CurrentDatabaseSql(c.erp); }, {}},
      {"ServerTimeSql", RecordKind::None, [](const SqlContext& c) { return ServerTimeSql(c.erp); }, {}},
      {"ConfigLoadSql", RecordKind::Config, [](const SqlContext& c) { return ConfigLoadSql(c.erp); }, {}},
      {"ConfigSaveSql", RecordKind::Config, [](const SqlContext& c) { return ConfigSaveSql(c.erp, c.config); }, {}},
      // The push lock of the database named by dbName.
      {"PushLockSql", RecordKind::None, [](const SqlContext& c) { return PushLockSql(c.erp); }, {}},
      {"PushUnlockSql", RecordKind::None, [](const SqlContext& c) { return PushUnlockSql(c.erp); }, {}},
      {"PushLockHolderSql", RecordKind::None, [](const SqlContext& c) { return PushLockHolderSql(c.erp); }, {}},
  };
}

}  // namespace tavelo::cli
