/*
 * Checks that platform settings round-trip through the taveloConfig table, using a fresh database
 * per test. SaveConfigValue writes the row for one key, and LoadPlatformSettings reads the table
 * into a TTaveloPlatform first filled by DefaultPlatform, so keys without rows keep their
 * defaults.
 */
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "db/OdbcDatabase.h"
#include "support/MariaDb.h"

namespace tavelo {
namespace {

using testing::MariaDb;

class SettingsTableTest : public ::testing::Test {
 protected:
  // Each test gets a new database holding only the table, and a descriptor made by the server
  // helper for that database name.
  void SetUp() override {
    server.FreshDatabase(name);
    erp = server.NfkyErp(name);
    database.Open(server.ConnectionText(name));
    database.Execute(
        "create table taveloConfig (configId int auto_increment primary key, configKey varchar(100), "
        "configValue varchar(500), configNote varchar(500), configTime datetime)");
  }
  MariaDb& server = MariaDb::Server();
  const std::string name = testing::DatabaseNameForTest();
  TTaveloErp erp;
  db::OdbcDatabase database;
};

TEST_F(SettingsTableTest, SavedValuesLoadBackUnchanged) {
  SaveConfigValue(database, erp, "clientId", "client-1");
  // A value with a quote, backslash, semicolon, comment dashes and a percent sign must load back
  // exactly as saved.
  SaveConfigValue(database, erp, "clientSecret", "s'e\\c;r--et%");
  SaveConfigValue(database, erp, "pharmacyName", "厦门 O'Neil 大药房");
  SaveConfigValue(database, erp, "minuteCount", "60");
  TTaveloPlatform p = DefaultPlatform();
  LoadPlatformSettings(database, erp, p);
  EXPECT_EQ(p.clientId, "client-1");
  EXPECT_EQ(p.clientSecret, "s'e\\c;r--et%");
  EXPECT_EQ(p.pharmacyName, "厦门 O'Neil 大药房");
  EXPECT_EQ(p.minuteCount, "60");
  EXPECT_EQ(erp.prepareStep, "");
}

TEST_F(SettingsTableTest, SavingAgainUpdatesTheOneRow) {
  SaveConfigValue(database, erp, "pharmacyId", "A");
  // Ageing configTime first lets the check below show that the second save updated the existing
  // row's timestamp and did not insert a second row.
  database.Execute("update taveloConfig set configTime = '2001-01-01 00:00:00'");
  SaveConfigValue(database, erp, "pharmacyId", "B");
  db::Rows rows = database.Query("select configValue, configNote, configTime from taveloConfig where configKey='pharmacyId'");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.Get(0, "configValue"), "B");
  EXPECT_EQ(rows.Get(0, "configNote"), "");
  EXPECT_NE(rows.Get(0, "configTime"), "2001-01-01 00:00:00");
}

TEST_F(SettingsTableTest, KeysMatchWithoutCaseValuesTrimmedOthersIgnored) {
  database.Execute(
      "insert into taveloConfig (configKey, configValue) values ('CLIENTID', '  c1  '), ('businessname', ' 批发 '), "
      "('somethingElse', 'x'), ('minuteCount', 'x')");
  TTaveloPlatform p = DefaultPlatform();
  // Keys match without regard to case, values are trimmed, and unknown keys are ignored.
  // minuteCount keeps non-numeric text as it is; only MinuteCountValue turns it into 180.
  LoadPlatformSettings(database, erp, p);
  EXPECT_EQ(p.clientId, "c1");
  EXPECT_EQ(p.businessName, "批发");
  EXPECT_EQ(p.minuteCount, "x");
  EXPECT_EQ(MinuteCountValue(p.minuteCount), 180);
  EXPECT_EQ(p.pharmacyId, "");
}

TEST_F(SettingsTableTest, MissingRowsKeepDefaults) {
  TTaveloPlatform p = DefaultPlatform();
  LoadPlatformSettings(database, erp, p);
  EXPECT_EQ(p.minuteCount, "180");
  EXPECT_EQ(p.clientId, "");
}

TEST_F(SettingsTableTest, AMissingTableIsADatabaseError) {
  database.Execute("drop table taveloConfig");
  TTaveloPlatform p = DefaultPlatform();
  // A missing table raises DbError instead of leaving the defaults in place.
  EXPECT_THROW(LoadPlatformSettings(database, erp, p), db::DbError);
}

}  // namespace
}  // namespace tavelo
