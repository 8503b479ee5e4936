/*
 * Runs the tool's sql subcommand, which takes a builder name, an optional --erp kind and repeated
 * --set field=value pairs, and prints the text that builder produces. The checks compare stdout
 * byte for byte, carriage returns included. Usage mistakes exit with status 2 and a message, while
 * a well-formed call that yields no text exits 0 with empty output.
 */
#include <gtest/gtest.h>

#include "support/RunTool.h"
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

using Result = tavelo::testing::ToolResult;
using tavelo::testing::RunTool;

TEST(SqlCommand, PrintsTheTextExactlyWithNothingAdded) {
  Result r = RunTool(
      "sql BuildConnectionString --erp 4 --set dbLoginType=1 --set dbIp=192.168.1.10 --set dbPort=1433 "
      "--set dbUser=sa --set dbPwd=x --set dbName=hydee",
      true);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Provider=SQLOLEDB.1;Persist Security Info=true;Data Source=192.168.1.10,1433;User ID=sa;Password=x;"
            "Initial Catalog=hydee;Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096");

  // After shell and C++ unquoting the program receives a value ending in a single quote and one
  // backslash; the expected output doubles both.
  r = RunTool("sql ConfigSaveSql --erp 3 --set prepareStep=201 --set configKey=k --set \"configValue=药'\\\\\"",
              true);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            " insert into taveloConfig(configKey, configValue, configNote, configTime) \r\n"
            "    values('k','药''\\\\'    , '', sysdate()) \r\n");
}

TEST(SqlCommand, MistakesExitWithStatusTwo) {
  // Malformed builder names, fields, kinds, missing values and unknown commands.
  const char* cases[] = {
      "sql",
      "sql NoSuchBuilder",
      "sql ServerTimeSql --set nosuchfield=1",
      "sql ServerTimeSql --set configKey=1",  // a field of another builder's record
      "sql ServerTimeSql --erp x",
      "sql ServerTimeSql --set",
      "sql ServerTimeSql --set ordinal=999",
      "nosuchcommand",
  };
  for (const char* args : cases) {
    Result r = RunTool(args);
    EXPECT_EQ(r.status, 2) << args;
    // Each mistake must print a message, not just fail.
    EXPECT_FALSE(r.out.empty()) << args << ": no message";
  }
}

// An unrecognized dbType is not a usage error: the builder simply returns no text and the exit is
// 0.
TEST(SqlCommand, UnknownKindGivesTheEmptyText) {
  Result r = RunTool("sql ServerTimeSql --set dbType=oracle", true);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

}  // namespace
