/*
 * Runs OdbcDatabase against the MariaDb test server, using a fresh database with table t per test.
 * Query returns every column as text, looked up by name without regard to case, and Execute
 * returns the number of rows affected. Transactions are begun and ended explicitly. Errors come as
 * DbError, which tells whether the connection was lost; a lost connection leaves the object closed
 * until Open is called again.
 */
#include <gtest/gtest.h>

#include "db/OdbcDatabase.h"
#include "support/MariaDb.h"

namespace tavelo {
namespace {

using testing::MariaDb;

class OdbcDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.FreshDatabase(name);
    database.Open(server.ConnectionText(name));
    database.Execute("create table t (id int primary key, code varchar(40), note text, amount decimal(10,2))");
  }
  MariaDb& server = MariaDb::Server();
  const std::string name = testing::DatabaseNameForTest();
  db::OdbcDatabase database;
};

TEST_F(OdbcDatabaseTest, QueryReadsEveryColumnAsTextByName) {
  // A 10000-character text checks that long values are read in full.
  const std::string longNote(10000, 'x');
  // The doubled quote and the doubled backslash in the SQL literal store one quote and one
  // backslash; row 2 is all nulls.
  database.Execute("insert into t values (1, '药客满''\\\\', '" + longNote + "', 12.5), (2, null, null, null)");
  db::Rows rows = database.Query("select id as Id, code, note, amount from t order by id");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.columns(), (std::vector<std::string>{"Id", "code", "note", "amount"}));
  EXPECT_EQ(rows.Get(0, "ID"), "1");
  EXPECT_EQ(rows.Get(0, "CODE"), "药客满'\\");
  EXPECT_EQ(rows.Get(0, "note"), longNote);
  // A decimal keeps the column's two places, so 12.5 reads as "12.50", and nulls read as empty
  // text.
  EXPECT_EQ(rows.Get(0, "amount"), "12.50");
  EXPECT_EQ(rows.Get(1, "code"), "");
  EXPECT_EQ(rows.Get(1, "amount"), "");
  // GetOr gives empty text for an unknown column, where Get throws.
  EXPECT_EQ(rows.GetOr(1, "missing"), "");
  EXPECT_THROW(rows.Get(0, "missing"), db::DbError);
  EXPECT_TRUE(database.Query("select * from t where id = 99").empty());
}

TEST_F(OdbcDatabaseTest, ExecuteReportsRowsAffected) {
  EXPECT_EQ(database.Execute("insert into t (id, code) values (1, 'a'), (2, 'b'), (3, 'c')"), 3);
  EXPECT_EQ(database.Execute("update t set code = 'z' where id > 1"), 2);
  EXPECT_EQ(database.Execute("update t set code = 'z' where id > 100"), 0);
}

TEST_F(OdbcDatabaseTest, ResultsAfterTheFirstAreReadToTheEnd) {
  // The procedure returns two result sets with an insert between them, so whether the later
  // statements ran can be seen in t.
  database.Execute(
      "create procedure three(k int) begin select 1 as a; insert into t (id) values (k); select 2 as b; end");
  // Execute runs every statement of the call, so the insert in the middle lands.
  database.Execute("call three(7)");
  EXPECT_EQ(database.Query("select count(*) n from t").Get(0, "n"), "1");
  // A query takes the first result and still runs the rest.
  db::Rows first = database.Query("call three(8)");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first.Get(0, "a"), "1");
  EXPECT_EQ(database.Query("select count(*) n from t").Get(0, "n"), "2");
  // An error in a later statement is not lost behind the first result.
  EXPECT_THROW(database.Execute("call three(7)"), db::DbError);
  EXPECT_THROW(database.Query("call three(8)"), db::DbError);
  // After those errors the connection still answers.
  EXPECT_EQ(database.Query("select 3 v").Get(0, "v"), "3");
}

TEST_F(OdbcDatabaseTest, BadSqlCarriesTheDriversMessageAndKeepsTheConnection) {
  try {
    database.Query("selec 1");
    FAIL() << "no error";
  } catch (const db::DbError& e) {
    EXPECT_NE(std::string(e.what()).find("SQL syntax"), std::string::npos) << e.what();
    // A syntax error is not a lost connection, and the object stays open.
    EXPECT_FALSE(e.lostConnection());
  }
  EXPECT_THROW(database.Execute("insert into missing_table values (1)"), db::DbError);
  EXPECT_TRUE(database.IsOpen());
  EXPECT_EQ(database.Query("select 5 v").Get(0, "v"), "5");
}

TEST_F(OdbcDatabaseTest, TransactionsCommitOrRollBack) {
  database.BeginTransaction();
  EXPECT_TRUE(database.InTransaction());
  database.Execute("insert into t (id) values (1)");
  database.Rollback();
  EXPECT_FALSE(database.InTransaction());
  EXPECT_TRUE(database.Query("select id from t").empty());

  database.BeginTransaction();
  database.Execute("insert into t (id) values (2)");
  database.Commit();
  EXPECT_EQ(database.Query("select id from t").Get(0, "id"), "2");
  // Out of a transaction every statement stands on its own again.
  database.Execute("insert into t (id) values (3)");
  db::OdbcDatabase other;
  other.Open(server.ConnectionText(name));
  // A second connection counts 2 rows: the committed id 2 and the autocommitted id 3, while the
  // rolled-back id 1 is absent.
  EXPECT_EQ(other.Query("select count(*) n from t").Get(0, "n"), "2");
}

TEST_F(OdbcDatabaseTest, AFailedStatementInsideATransactionLeavesNothingAfterRollback) {
  database.BeginTransaction();
  database.Execute("insert into t (id) values (1)");
  EXPECT_THROW(database.Execute("insert into t (id) values (1)"), db::DbError);  // duplicate key
  database.Rollback();
  EXPECT_TRUE(database.Query("select id from t").empty());
}

TEST_F(OdbcDatabaseTest, ALostConnectionClosesAndCanBeReopened) {
  const std::string id = database.Query("select connection_id() id").Get(0, "id");
  // Killing the session from the server side makes the next statement fail as a lost connection.
  server.Exec(name, "kill " + id);
  try {
    database.Query("select 1");
    FAIL() << "no error";
  } catch (const db::DbError& e) {
    EXPECT_TRUE(e.lostConnection()) << e.what();
    EXPECT_FALSE(std::string(e.what()).empty());
  }
  // After that error the object is closed and refuses statements until it is opened again.
  EXPECT_FALSE(database.IsOpen());
  EXPECT_THROW(database.Query("select 1"), db::DbError);
  database.Open(server.ConnectionText(name));
  EXPECT_EQ(database.Query("select 1 v").Get(0, "v"), "1");
}

TEST(OdbcDatabaseOpen, FailuresCarryTheDriversMessage) {
  MariaDb::Server();
  struct Case {
    const char* text;
    const char* fragment;
  };
  const Case cases[] = {
      {"DSN=no_such_source;", "Data source name not found"},
      {"DSN=tavelo_test;DATABASE=no_such_database;", "no_such_database"},
  };
  for (const Case& c : cases) {
    db::OdbcDatabase database(5);
    try {
      database.Open(c.text);
      ADD_FAILURE() << "opened " << c.text;
    } catch (const db::DbError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
      // A failed open counts as a lost connection and leaves the object closed.
      EXPECT_TRUE(e.lostConnection());
    }
    EXPECT_FALSE(database.IsOpen());
  }
}

}  // namespace
}  // namespace tavelo
