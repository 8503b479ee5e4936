// The GBK conversions at the edges where iconv (Linux) and code page 936
// (Windows) could part ways: each character GBK cannot hold and each byte
// sequence that is not one becomes exactly one '?'.
#include <gtest/gtest.h>

#include "util/TextCodec.h"

namespace tavelo {
namespace {

TEST(TextCodec, Utf8ToGbkReplacesWhatGbkCannotHold) {
  struct Case {
    const char* utf8;
    const char* gbk;
  };
  const Case cases[] = {
      {"", ""},
      {"plain ASCII\r\n", "plain ASCII\r\n"},
      {"海典", "\xBA\xA3\xB5\xE4"},
      {"￥100·", "\xA3\xA4" "100" "\xA1\xA4"},
      {"a😀b", "a?b"},                // outside the BMP
      {"𠮷野", "?\xD2\xB0"},          // a CJK Extension B character, the rest kept
      {"䶮店", "?\xB5\xEA"},          // in GB18030, not in GBK
      {"€", "\x80"},                  // one byte, as code page 936 has it
      {"x\xC0\xAFy", "x?y"},          // overlong '/'
      {"x\xED\xA0\x80y", "x?y"},      // a surrogate written as UTF-8
      {"x\xFFyz", "x?yz"},            // not UTF-8 at all: what follows stays
      {"\xE8\x8Dz", "?z"},            // a sequence cut short by plain text
      {"x\xE8\x8D", "x?"},            // cut short at the end
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.utf8;
}

TEST(TextCodec, GbkToUtf8ReplacesWhatIsNotGbk) {
  struct Case {
    const char* gbk;
    const char* utf8;
  };
  const Case cases[] = {
      {"\xD2\xA9\xB5\xEA", "药店"},
      {"a\x80" "b", "a€b"},
      {"a\xFF" "b", "a?b"},
      {"a\xD2", "a?"},            // a lead byte at the end
      {"\xA1\xA4\xA3\xA4", "·￥"},
  };
  for (const Case& c : cases) EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.gbk;
}

TEST(TextCodec, LongTextsRoundTrip) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "药品编码" + std::to_string(i) + ";";
  EXPECT_EQ(GbkToUtf8(Utf8ToGbk(text)), text);
}

}  // namespace
}  // namespace tavelo
