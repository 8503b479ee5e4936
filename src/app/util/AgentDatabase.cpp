/*
 * Builds what a pool-thread job needs to reach the ERP database of the local settings: the ERP
 * kind, the agent options, an ODBC connection string using the options' driver, and a database
 * object with the options' connect time-out, created but not opened.
 */
#include "app/util/AgentDatabase.h"

#include <stdexcept>

#include "store/Connection.h"

namespace tavelo::app {

AgentDatabase AgentDatabaseFor(const LocalSettings& local) {
  AgentDatabase a;
  a.erp = ErpFromLocalSettings(local);
  // Ordinal 0 is the no-kind entry, so nothing can be connected.
  if (a.erp.ordinal == 0) throw std::runtime_error("未配置ERP类型 (F1 系统设置)");
  a.options = ReadAgentOptions();
  OdbcOptions odbc;
  odbc.sqlServerDriver = a.options.odbcDriver;
  a.connectionText = OdbcConnectionString(a.erp, odbc);
  a.database = std::make_unique<db::OdbcDatabase>(a.options.dbConnectTimeoutSeconds);
  return a;
}

}  // namespace tavelo::app
