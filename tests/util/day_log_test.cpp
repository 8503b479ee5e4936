/*
 * Checks the daily log writers against a pinned clock. Each kind of entry goes to its own file
 * under the home's Log folder, named by kind and local date, and each entry starts with a local
 * timestamp and ends with CRLF. A write whose folder cannot be created is dropped without an
 * exception. The fixture pins the clock through At, and TearDown clears the override after every
 * test.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "util/DayLog.h"
#include "support/TempHome.h"
#include "util/Clock.h"
#include "util/TextCodec.h"

namespace tavelo {
namespace {

using testing::ReadBytes;
using testing::TempHome;

// Builds a time point from local calendar fields. A tm_isdst of -1 lets mktime decide daylight
// saving, so 2020-07-17 09:05:03 formats back to the same wall-clock text the expected lines hold.
TimePoint Local(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

class DayLogTest : public ::testing::Test {
 protected:
  void At(TimePoint t) {
    SetClockForTesting([t] { return t; });
  }
  void TearDown() override { SetClockForTesting({}); }
  TempHome home;
};

TEST_F(DayLogTest, EntriesByKindWithStampsCrLfAndGbk) {
  At(Local(2020, 7, 17, 9, 5, 3));
  WriteErrorLog("连接失败");
  WriteSuccessLog("上传成功{\"code\":0}");
  WriteErrorLog("second");
  WriteFailLog("abc");
  const auto log = home.path() / "Log";
  EXPECT_EQ(ReadBytes(log / "ErrorLog_20200717.txt"),
            Utf8ToGbk("2020-07-17 09:05:03 连接失败\r\n2020-07-17 09:05:03 second\r\n"));
  EXPECT_EQ(ReadBytes(log / "SuccessLog_20200717.txt"), Utf8ToGbk("2020-07-17 09:05:03 上传成功{\"code\":0}\r\n"));
  // The FailLog entry differs from the other two: the stamp is followed by a space and CRLF, and
  // the text comes on its own line. It is compared as raw bytes because "abc" is the same in GBK.
  EXPECT_EQ(ReadBytes(log / "FailLog_20200717.txt"), "2020-07-17 09:05:03 \r\nabc\r\n");
}

// Two moments two seconds apart, on either side of new year's midnight, land in two files. The
// file name comes from each write's own time, not from a date fixed earlier.
TEST_F(DayLogTest, EachWriteTakesTheDateOfItsMoment) {
  At(Local(2020, 12, 31, 23, 59, 59));
  WriteErrorLog("a");
  At(Local(2021, 1, 1, 0, 0, 1));
  WriteErrorLog("b");
  EXPECT_EQ(ReadBytes(home.path() / "Log" / "ErrorLog_20201231.txt"), "2020-12-31 23:59:59 a\r\n");
  EXPECT_EQ(ReadBytes(home.path() / "Log" / "ErrorLog_20210101.txt"), "2021-01-01 00:00:01 b\r\n");
}

TEST_F(DayLogTest, LineBreaksInTheTextAreKept) {
  At(Local(2021, 3, 4, 13, 14, 15));
  WriteSuccessLog("x\r\ny");
  EXPECT_EQ(ReadBytes(home.path() / "Log" / "SuccessLog_20210304.txt"), "2021-03-04 13:14:15 x\r\ny\r\n");
}

TEST_F(DayLogTest, AFailedWriteIsSwallowed) {
  // A plain file where the folder should be: nothing can be created there.
  testing::WriteBytes(home.path() / "Log", "not a folder");
  EXPECT_NO_THROW(WriteErrorLog("lost"));
  EXPECT_NO_THROW(WriteFailLog("lost"));
  // The plain file keeps its contents: the failed writes neither replaced it nor appended to it.
  EXPECT_EQ(ReadBytes(home.path() / "Log"), "not a folder");
}

}  // namespace
}  // namespace tavelo
