#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Result {
  int status;
  std::string out;
};

// Runs the built program; stdout only, stderr folded in when asked.
Result RunTool(const std::string& args, bool withStderr = false) {
  std::string command = std::string(TAVELO_PUSH_BIN) + " " + args + (withStderr ? " 2>&1" : " 2>/dev/null");
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(SqlCommand, PrintsTheTextExactlyWithNothingAdded) {
  Result r = RunTool(
      "sql BuildConnectionString --erp 4 --set dbLoginType=1 --set dbIp=192.168.1.10 --set dbPort=1433 "
      "--set dbUser=sa --set dbPwd=x --set dbName=hydee");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Provider=SQLOLEDB.1;Persist Security Info=true;Data Source=192.168.1.10,1433;User ID=sa;Password=x;"
            "Initial Catalog=hydee;Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096");

  r = RunTool("sql ConfigSaveSql --erp 3 --set prepareStep=201 --set configKey=k --set \"configValue=药'\\\\\"");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            " insert into taveloConfig(configKey, configValue, configNote, configTime) \r\n"
            "    values('k','药''\\\\'    , '', sysdate()) \r\n");
}

TEST(SqlCommand, MistakesExitWithStatusTwo) {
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
    Result r = RunTool(args, true);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_FALSE(r.out.empty()) << args << ": no message";
  }
}

TEST(SqlCommand, UnknownKindGivesTheEmptyText) {
  Result r = RunTool("sql ServerTimeSql --set dbType=oracle");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

}  // namespace
