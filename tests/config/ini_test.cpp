/*
 * Checks FormLayout.ini in the home's bin folder and the readers built on it. IniValue reads or
 * writes one key of a section. Writes are GBK, with section and key names in upper case and CRLF
 * lines, and reads match names without regard to case. ReadLocalSettings, ReadAgentOptions and
 * MinuteCountValue turn stored text into fields and fall back to defaults for text that is not a
 * number. DefaultPlatform takes its addresses from environment variables when they are set.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/IniFile.h"
#include "config/Settings.h"
#include "support/TempHome.h"
#include "util/TextCodec.h"

namespace tavelo {
namespace {

using testing::ReadBytes;
using testing::TempHome;
using testing::WriteBytes;

TEST(IniValue, WritesUpperCaseGbkAndReadsWithoutRegardToCase) {
  TempHome home;
  std::string v = "药客满 DSN";
  // Writing into a missing file creates both the file and the section, and returns true.
  EXPECT_TRUE(IniValue("FrmMain_tavelopushdata", "dbIp", v, IniMode::Write));
  const auto file = home.path() / "bin" / "FormLayout.ini";
  EXPECT_EQ(ReadBytes(file), Utf8ToGbk("[FRMMAIN_TAVELOPUSHDATA]\r\nDBIP=药客满 DSN\r\n"));

  std::string out = "unchanged";
  EXPECT_TRUE(IniValue("frmmain_TAVELOPUSHDATA", "DBip", out, IniMode::Read));
  EXPECT_EQ(out, "药客满 DSN");
  out = "unchanged";
  // An absent key returns false and leaves the output argument as it was.
  EXPECT_FALSE(IniValue("FrmMain_tavelopushdata", "dbName", out, IniMode::Read));
  EXPECT_EQ(out, "unchanged");
}

#ifndef _WIN32  // on Windows an access list does it: tests/windows/owner_only_wintest.cpp
TEST(IniValue, FileAndFolderAreOwnerOnly) {
  TempHome home;
  std::string v = "secret";
  IniValue("S", "dbPwd", v, IniMode::Write);
  // Only permission bits are compared. The file must be 0600, read and write for the owner alone,
  // and the folder must grant nothing to group or others.
  struct stat st{};
  ASSERT_EQ(::stat((home.path() / "bin" / "FormLayout.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((home.path() / "bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
}
#endif

TEST(IniValue, ValuesAreTrimmedAndOtherSectionsKept) {
  TempHome home;
  const auto file = home.path() / "bin" / "FormLayout.ini";
  // The input has a comment line, another section, and a key with blanks around both its name and
  // its value; the read trims both.
  WriteBytes(file, Utf8ToGbk("; note\r\n[OTHER]\r\nA=1\r\n[FRMMAIN_TAVELOPUSHDATA]\r\n dbName =  海典 库  \r\n"));
  std::string out;
  EXPECT_TRUE(IniValue("FrmMain_tavelopushdata", "dbName", out, IniMode::Read));
  EXPECT_EQ(out, "海典 库");
  std::string port = "1433";
  // A new key is appended to the end of its section as DBPORT. The existing dbName line keeps its
  // own case but comes back trimmed, and the comment line and other sections stay in place.
  IniValue("FrmMain_tavelopushdata", "dbPort", port, IniMode::Write);
  EXPECT_EQ(GbkToUtf8(ReadBytes(file)),
            "; note\r\n[OTHER]\r\nA=1\r\n[FRMMAIN_TAVELOPUSHDATA]\r\ndbName=海典 库\r\nDBPORT=1433\r\n");
}

TEST(IniValue, DeleteMarkerErasesTheSectionOnRead) {
  TempHome home;
  const auto file = home.path() / "bin" / "FormLayout.ini";
  // The marker's value is matched after trimming, so the read erases the whole section, keeps
  // [KEEP], and reports the key as missing.
  WriteBytes(file, "[FRMMAIN_TAVELOPUSHDATA]\r\n!@#DelFlag= !@#123 \r\nDBIP=host\r\n[KEEP]\r\nX=1\r\n");
  std::string out = "before";
  EXPECT_FALSE(IniValue("FrmMain_tavelopushdata", "dbIp", out, IniMode::Read));
  EXPECT_EQ(out, "before");
  EXPECT_EQ(ReadBytes(file), "[KEEP]\r\nX=1\r\n");
  // Any other marker value is an ordinary key.
  WriteBytes(file, "[FRMMAIN_TAVELOPUSHDATA]\r\n!@#DelFlag=0\r\nDBIP=host\r\n");
  EXPECT_TRUE(IniValue("FrmMain_tavelopushdata", "dbIp", out, IniMode::Read));
  EXPECT_EQ(out, "host");
}

TEST(LocalSettings, RoundTripAndNormalisedIntegers) {
  TempHome home;
  // A password containing a quote and a semicolon must come back unchanged.
  LocalSettings s{"3", "1", "odbcMysql", "3306", "tavelo", "p'w;d", "erp"};
  WriteLocalSettings(s);
  LocalSettings r = ReadLocalSettings();
  EXPECT_EQ(r.erpTypeId, "3");
  EXPECT_EQ(r.dbPwd, "p'w;d");
  EXPECT_EQ(r.dbName, "erp");

  // Integer fields are normalised on read: "abc" becomes "0" and " 01 " becomes "1". An absent key
  // such as DBIP stays empty, and erpTypeId "0" maps to ordinal 0.
  WriteBytes(home.path() / "bin" / "FormLayout.ini", "[FRMMAIN_TAVELOPUSHDATA]\r\nERPTYPEID=abc\r\nDBLOGINTYPE= 01 \r\n");
  r = ReadLocalSettings();
  EXPECT_EQ(r.erpTypeId, "0");
  EXPECT_EQ(r.dbLoginType, "1");
  EXPECT_EQ(r.dbIp, "");
  EXPECT_EQ(ErpFromLocalSettings(r).ordinal, 0);

  // A key present with nothing after "=" is not a number either; an absent one stays empty.
  WriteBytes(home.path() / "bin" / "FormLayout.ini", "[FRMMAIN_TAVELOPUSHDATA]\r\nERPTYPEID=\r\nDBLOGINTYPE=  \r\n");
  r = ReadLocalSettings();
  EXPECT_EQ(r.erpTypeId, "0");
  EXPECT_EQ(r.dbLoginType, "0");
  WriteBytes(home.path() / "bin" / "FormLayout.ini", "[FRMMAIN_TAVELOPUSHDATA]\r\nERPTYPEID=\r\n");
  r = ReadLocalSettings();
  EXPECT_EQ(r.erpTypeId, "0");
  EXPECT_EQ(r.dbLoginType, "");
}

TEST(LocalSettings, MissingFileGivesEmptyFields) {
  TempHome home;
  LocalSettings r = ReadLocalSettings();
  EXPECT_EQ(r.erpTypeId + r.dbLoginType + r.dbIp + r.dbPort + r.dbUser + r.dbPwd + r.dbName, "");
}

TEST(LocalSettings, DescriptorTakesKindFromTheRegistry) {
  LocalSettings s{"4", "1", "10.0.0.5", "1433", "sa", "pw", "hydee"};
  // The connection fields are copied and dbType is looked up by the ERP number, so 4 gives
  // "mssql2008". prepareStep is left empty.
  TTaveloErp e = ErpFromLocalSettings(s);
  EXPECT_EQ(e.ordinal, 4);
  EXPECT_EQ(e.dbType, "mssql2008");
  EXPECT_EQ(e.dbIp, "10.0.0.5");
  EXPECT_EQ(e.dbPwd, "pw");
  EXPECT_EQ(e.prepareStep, "");
}

TEST(PlatformSettings, DefaultsAndEnvironmentOverrides) {
  ::unsetenv("TAVELO_PLATFORM_URL");
  ::unsetenv("TAVELO_UPDATE_URL");
  TTaveloPlatform p = DefaultPlatform();
  EXPECT_EQ(p.platformUrl, "http://127.0.0.1:12480/");
  EXPECT_EQ(p.erpPackageUrl, p.updateUrl + "01ERP.zip");
  EXPECT_EQ(p.programPackageUrl, p.updateUrl + "taveloPushData.zip");
  EXPECT_EQ(p.minuteCount, "180");
  EXPECT_EQ(p.startDate, "2020-03-01");
  EXPECT_EQ(p.tokenExpiration, TimePoint{});
  ::setenv("TAVELO_PLATFORM_URL", "http://127.0.0.1:5000/", 1);
  ::setenv("TAVELO_UPDATE_URL", "http://127.0.0.1:5001/dl/", 1);
  p = DefaultPlatform();
  EXPECT_EQ(p.platformUrl, "http://127.0.0.1:5000/");
  EXPECT_EQ(p.erpPackageUrl, "http://127.0.0.1:5001/dl/01ERP.zip");
  ::unsetenv("TAVELO_PLATFORM_URL");
  ::unsetenv("TAVELO_UPDATE_URL");
}

TEST(PlatformSettings, MinuteCountAsNumber) {
  // Blanks are trimmed and a leading minus is accepted, so "-5" gives -5. A decimal, an empty text
  // or a value too large for int gives the default 180.
  const std::pair<const char*, int> cases[] = {{"180", 180}, {"30", 30}, {" 45 ", 45}, {"x", 180},
                                               {"", 180},    {"1.5", 180}, {"-5", -5}, {"99999999999", 180}};
  for (auto [text, value] : cases) EXPECT_EQ(MinuteCountValue(text), value) << text;
}

TEST(AgentOptions, DefaultsAndOverrides) {
  TempHome home;
  // With no file every option has its built-in default; the ODBC driver name depends on the
  // platform.
  AgentOptions o = ReadAgentOptions();
#ifdef _WIN32
  EXPECT_EQ(o.odbcDriver, "SQL Server");
#else
  EXPECT_EQ(o.odbcDriver, "FreeTDS");
#endif
  EXPECT_EQ(o.defaultDbPassword, "580273");
  EXPECT_EQ(o.settingsPasswordMd5, "701c01217915c251d8f5607e32cc253c") << "digest of 580273";
  EXPECT_EQ(o.httpConnectTimeoutSeconds, 15);
  EXPECT_EQ(o.httpTimeoutSeconds, 300);
  // The options live in section TAVELOPUSH. A valid HTTPTIMEOUT replaces its default, while a
  // HTTPCONNECTTIMEOUT that is not a number keeps 15.
  WriteBytes(home.path() / "bin" / "FormLayout.ini",
             "[TAVELOPUSH]\r\nODBCDRIVER=ODBC Driver 18 for SQL Server\r\nHTTPTIMEOUT=20\r\nHTTPCONNECTTIMEOUT=x\r\n");
  o = ReadAgentOptions();
  EXPECT_EQ(o.odbcDriver, "ODBC Driver 18 for SQL Server");
  EXPECT_EQ(o.httpTimeoutSeconds, 20);
  EXPECT_EQ(o.httpConnectTimeoutSeconds, 15);
}

TEST(AgentOptions, MaxElementsPerPostIsAPositiveWholeNumber) {
  TempHome home;
  EXPECT_EQ(ReadAgentOptions().maxElementsPerPost, 1000);
  // Unlike MinuteCountValue, zero and negative values also fall back to the default 1000. The
  // largest int, 2147483647, is accepted, while one beyond it is not.
  const std::pair<const char*, int> cases[] = {{"250", 250}, {" 1 ", 1},          {"0", 1000},
                                               {"-5", 1000}, {"1e3", 1000},       {"abc", 1000},
                                               {"", 1000},   {"99999999999", 1000}, {"2147483647", 2147483647}};
  for (auto [text, value] : cases) {
    WriteBytes(home.path() / "bin" / "FormLayout.ini", std::string("[TAVELOPUSH]\r\nMAXELEMENTSPERPOST=") + text + "\r\n");
    EXPECT_EQ(ReadAgentOptions().maxElementsPerPost, value) << text;
  }
}

}  // namespace
}  // namespace tavelo
