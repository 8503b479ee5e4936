/*
 * Checks small shared helpers with fixed inputs: SQL literal quoting per database dialect, dialect
 * names, trimming and blank tests, MD5 digests, the GBK round trip, and local date-time texts.
 */
#include <gtest/gtest.h>

#include "model/SqlText.h"
#include "util/Clock.h"
#include "util/Md5.h"
#include "util/TextCodec.h"

namespace tavelo {
namespace {

TEST(Quote, DialectRules) {
  struct Case {
    const char* value;
    Dialect dialect;
    const char* expected;
  };
  // MsSql doubles only the quote and leaves a backslash as it is. MySql also doubles each
  // backslash, so the input \' becomes \\'' and the quote stays inside the literal.
  const Case cases[] = {
      {"", Dialect::MsSql, "''"},
      {"O'Neil", Dialect::MsSql, "'O''Neil'"},
      {"a\\", Dialect::MsSql, "'a\\'"},
      {"O'Neil", Dialect::MySql, "'O''Neil'"},
      // A trailing backslash would otherwise escape the closing quote.
      {"a\\", Dialect::MySql, "'a\\\\'"},
      {"\\'; drop table x; --", Dialect::MySql, "'\\\\''; drop table x; --'"},
      {"药%_", Dialect::MySql, "'药%_'"},
  };
  for (const Case& c : cases) EXPECT_EQ(Q(c.value, c.dialect), c.expected) << c.value;
}

TEST(Text, DialectTrimAndCase) {
  EXPECT_EQ(DialectOf("MSSQL2008"), Dialect::MsSql);
  EXPECT_EQ(DialectOf("mssql2016"), Dialect::MsSql);
  EXPECT_EQ(DialectOf("Mysql-Odbc"), Dialect::MySql);
  // Only the listed version names map to a dialect, whatever their case. An unlisted one such as
  // mssql2019 gives None.
  EXPECT_EQ(DialectOf("mssql2019"), Dialect::None);
  EXPECT_EQ(DialectOf(""), Dialect::None);
  EXPECT_EQ(Trim(" \t 海典 \r\n"), "海典");
  EXPECT_TRUE(IsBlank(" \t"));
  // IsBlank is true only for whitespace; a 0 between spaces counts as content.
  EXPECT_FALSE(IsBlank(" 0 "));
}

TEST(Md5Hex, KnownDigests) {
  // RFC 1321 test suite.
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(TextCodec, GbkRoundTripAndReplacement) {
  const std::string text = "药客满GSP 厦门南方科宇";
  const std::string gbk = Utf8ToGbk(text);
  EXPECT_EQ(gbk.substr(0, 2), "\xD2\xA9");  // 药
  EXPECT_EQ(GbkToUtf8(gbk), text);
  // A character GBK cannot hold becomes one '?', the rest survives.
  EXPECT_EQ(GbkToUtf8(Utf8ToGbk("a😀b")), "a?b");
  EXPECT_EQ(GbkToUtf8("a\xFF" "b"), "a?b");
}

TEST(Clock, LocalDateTimeTexts) {
  TimePoint t;
  // ParseLocalDateTime reports success through its return value and writes the result into t.
  ASSERT_TRUE(ParseLocalDateTime("2020-03-01 08:30:00", t));
  EXPECT_EQ(FormatLocalDateTime(t), "2020-03-01 08:30:00");
  EXPECT_EQ(FormatLocalDateCompact(t), "20200301");
  // The seconds may be left out and are then read as zero.
  ASSERT_TRUE(ParseLocalDateTime("2021-12-31 23:59", t));
  EXPECT_EQ(FormatLocalDateTime(t), "2021-12-31 23:59:00");
  // Empty text, month 13, words, and trailing characters after the time are all refused.
  for (const char* bad : {"", "2020-13-01 00:00:00", "yesterday", "2020-03-01 08:30:00x"})
    EXPECT_FALSE(ParseLocalDateTime(bad, t)) << bad;
}

}  // namespace
}  // namespace tavelo
