// A connection whose server went away and came back: the first statement on
// it fails as a lost connection, whatever the client library calls the
// broken socket (a write on it: "Write error: Broken pipe"), so that the
// caller reconnects at once instead of losing a cycle.
#include <gtest/gtest.h>

#include "db/OdbcDatabase.h"
#include "support/RestartableServer.h"

namespace tavelo {
namespace {

TEST(OdbcServerRestart, TheFirstStatementAfterwardsIsALostConnection) {
  testing::RestartableServer server{"-odbc-restart", "tavelo_odbc_restart"};
  for (const bool crash : {false, true}) {
    SCOPED_TRACE(crash ? "crashed" : "shut down");
    db::OdbcDatabase database(5);
    database.Open("DSN=tavelo_odbc_restart;");
    ASSERT_EQ(database.Query("select 1 v").Get(0, "v"), "1");
    server.Stop(crash);
    server.Start();
    try {
      database.Query("select 1 v");
      ADD_FAILURE() << "no error";
    } catch (const db::DbError& e) {
      EXPECT_TRUE(e.lostConnection()) << e.what();
    }
    EXPECT_FALSE(database.IsOpen());
    database.Open("DSN=tavelo_odbc_restart;");
    EXPECT_EQ(database.Query("select 1 v").Get(0, "v"), "1");
  }
}

}  // namespace
}  // namespace tavelo
