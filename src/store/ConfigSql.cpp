/*
 * Builds the SQL text for loading and saving rows of the taveloConfig table in the ERP database's
 * dialect, quoting values through Q. Saving on SQL Server is one batch that inserts or updates. On
 * MySQL it is one statement picked by erp.prepareStep: a select, an update or an insert.
 */
#include "store/ConfigSql.h"

#include "model/SqlText.h"

namespace tavelo {

std::string ConfigLoadSql(TTaveloErp erp) {
  // An unrecognized database type yields an empty text.
  if (DialectOf(erp.dbType) == Dialect::None) return {};
  return std::string(" SELECT a.configId, a.configKey, a.configValue, a.configNote, a.configTime ") + kCrLf +
         " from taveloConfig as a " + kCrLf;
}

std::string ConfigSaveSql(TTaveloErp erp, TTaveloConfig config) {
  const Dialect d = DialectOf(erp.dbType);
  const std::string key = Q(config.configKey, d);
  const std::string value = Q(config.configValue, d);
  const std::string note = Q(config.configNote, d);
  const std::string nl = kCrLf;
  // Inserts when no row has the key and updates it otherwise, stamping configTime with getdate()
  // in both cases.
  if (d == Dialect::MsSql) {
    return "if (not exists(select 1 from taveloConfig where configKey = " + key + " )) " + nl + "begin" + nl +
           "  insert into [taveloConfig]([configKey], [configValue], [configNote], [configTime]) " + nl +
           "    values(" + key + "," + value + "    , " + note + ", getdate()) " + nl + "end else " + nl + "begin" +
           nl + "  update [taveloConfig] set [configTime]=getdate() " + nl + "   , [configValue] =" + value + nl +
           "   , [configNote] =" + note + nl + "  where configKey = " + key + nl + "end;" + nl;
  }
  if (d == Dialect::MySql) {
    // Step "1" selects the existing row, "101" updates it and "201" inserts it. Any other step, or
    // any other dialect, falls through to an empty text.
    if (erp.prepareStep == "1")
      return " select configValue, configNote, configTime from taveloConfig where configKey = " + key + ";  " + nl;
    if (erp.prepareStep == "101")
      return " update taveloConfig set configTime=sysdate() " + nl + "   , configValue =" + value + nl +
             "   , configNote =" + note + nl + "  where configKey = " + key + nl;
    if (erp.prepareStep == "201")
      return " insert into taveloConfig(configKey, configValue, configNote, configTime) " + nl + "    values(" + key +
             "," + value + "    , " + note + ", sysdate()) " + nl;
  }
  return {};
}

}  // namespace tavelo
