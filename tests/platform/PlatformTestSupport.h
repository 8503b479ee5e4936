// Shared pieces of the platform client tests: a fixed clock, a private home
// for the day logs, and a simulator on a free port.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include <nlohmann/json.hpp>

#include "support/PlatformSim.h"
#include "support/TempHome.h"
#include "util/Clock.h"
#include "util/TextCodec.h"

namespace tavelo::testing {

inline TimePoint Local(int y, int mo, int d, int h, int mi, int s) {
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

// Member order carries no meaning in an envelope: compare as unordered JSON.
inline nlohmann::json J(const std::string& text) { return nlohmann::json::parse(text); }

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { At(kToday); }
  void TearDown() override { SetClockForTesting({}); }

  void At(TimePoint t) {
    SetClockForTesting([t] { return t; });
  }

  // The whole day log of one kind ("ErrorLog_", ...) of one day, as UTF-8.
  std::string DayLog(const std::string& prefix, TimePoint day = kToday) const {
    return GbkToUtf8(ReadBytes(home.path() / "Log" / (prefix + FormatLocalDateCompact(day) + ".txt")));
  }

  static inline const TimePoint kToday = Local(2021, 3, 4, 10, 11, 12);
  static constexpr const char* kStamp = "2021-03-04 10:11:12 ";

  TempHome home;
  PlatformSim sim;
};

}  // namespace tavelo::testing
