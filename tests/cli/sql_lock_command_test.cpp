// The push lock's statements through `tavelo-push sql`, exactly as run.
#include <gtest/gtest.h>

#include "support/RunTool.h"
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

using Result = tavelo::testing::ToolResult;
using tavelo::testing::RunTool;

// Each case runs the tool with a builder name, an ERP number given by --erp, and --set overrides,
// then compares the whole output. The lock resource is "tavelo-push." followed by dbName in lower
// case, so "Shop" becomes "tavelo-push.shop". For erp 4 a quote in the name is doubled: "O'Shop"
// gives 'tavelo-push.o''shop'.
TEST(SqlCommandPushLock, PrintsTheLockTextsOfEachDialect) {
  // One complete command line and the exact text it must print.
  const struct {
    std::string args, out;
  } cases[] = {
      {"sql PushLockSql --erp 3 --set dbName=Shop", "SELECT GET_LOCK('tavelo-push.shop', 0) AS pushLock"},
      {"sql PushUnlockSql --erp 3 --set dbName=Shop", "SELECT RELEASE_LOCK('tavelo-push.shop') AS pushLock"},
      {"sql PushLockHolderSql --erp 3 --set dbName=Shop",
       "SELECT ID AS holder, USER AS holderUser, HOST AS holderHost FROM information_schema.PROCESSLIST WHERE ID = "
       "IS_USED_LOCK('tavelo-push.shop')"},
      {"sql PushLockSql --erp 4 --set \"dbName=O'Shop\"",
       "SET NOCOUNT ON; EXEC sp_getapplock @Resource = N'tavelo-push.o''shop', @LockMode = 'Exclusive', "
       "@LockOwner = 'Session', @LockTimeout = 0; SELECT APPLOCK_MODE('public', N'tavelo-push.o''shop', 'Session') "
       "AS pushLock"},
      {"sql PushUnlockSql --erp 4 --set \"dbName=O'Shop\"",
       "EXEC sp_releaseapplock @Resource = N'tavelo-push.o''shop', @LockOwner = 'Session'"},
      {"sql PushLockHolderSql --erp 4 --set dbName=Shop",
       "SELECT l.request_session_id AS holder, s.login_name AS holderUser, s.host_name AS holderHost, "
       "s.program_name AS holderProgram FROM sys.dm_tran_locks l JOIN sys.dm_exec_sessions s ON s.session_id = "
       "l.request_session_id WHERE l.resource_type = 'APPLICATION' AND l.resource_database_id = DB_ID() AND "
       "l.request_owner_type = 'SESSION' AND l.resource_description LIKE N'%tavelo-push.%'"},
      {"sql PushLockSql --erp 4 --set dbType=oracle --set dbName=Shop", ""},
  };
  // Status 0 is expected even when the output is empty: erp 4 with dbType=oracle prints nothing
  // and still succeeds.
  for (const auto& c : cases) {
    const Result r = RunTool(c.args);
    // Streaming c.args names the failing command line in the test report.
    EXPECT_EQ(r.status, 0) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
  // The help listing must show each lock builder on a line of its own, indented by two spaces.
  const Result help = RunTool("sql --help");
  for (const char* name : {"PushLockSql", "PushUnlockSql", "PushLockHolderSql"})
    EXPECT_NE(help.out.find(std::string("  ") + name + "\n"), std::string::npos) << name;
}

}  // namespace
