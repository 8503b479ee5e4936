/*
 * Provides a clock that tests can replace, together with local-time formatting and parsing. Now
 * reads gClock under gClockMutex and falls back to the system clock when no test clock is set. The
 * format functions convert through localtime_r into fixed-width texts.
 */
#include "util/Clock.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace tavelo {

namespace {
std::mutex gClockMutex;
std::function<TimePoint()> gClock;

std::tm LocalTm(TimePoint t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  // localtime_r fills a tm owned by this call, so concurrent callers do not share the static
  // buffer that localtime uses.
  localtime_r(&tt, &tm);
  return tm;
}
}  // namespace

TimePoint Now() {
  std::lock_guard lock(gClockMutex);
  return gClock ? gClock() : std::chrono::system_clock::now();
}

void SetClockForTesting(std::function<TimePoint()> clock) {
  std::lock_guard lock(gClockMutex);
  gClock = std::move(clock);
}

std::string FormatLocalDateTime(TimePoint t) {
  std::tm tm = LocalTm(t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string FormatLocalDateCompact(TimePoint t) {
  std::tm tm = LocalTm(t);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

bool ParseLocalDateTime(const std::string& text, TimePoint& out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
  int n = std::sscanf(text.c_str(), " %d-%d-%d %d:%d:%d%n", &y, &mo, &d, &h, &mi, &s, &used);
  if (n < 6) {
    s = 0;
    used = 0;
    // The second pass accepts a text ending at minutes ("HH:MM"), with seconds left at 0.
    n = std::sscanf(text.c_str(), " %d-%d-%d %d:%d%n", &y, &mo, &d, &h, &mi, &used);
    if (n < 5) return false;
  }
  // %n records how far the scan got; anything after that point other than spaces rejects the text.
  for (std::size_t i = static_cast<std::size_t>(used); i < text.size(); ++i)
    if (text[i] != ' ') return false;
  // The day is only checked against 31; mktime normalises a day past the month's end into the next
  // month.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return false;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // -1 lets mktime decide whether daylight saving applies to that local time.
  tm.tm_isdst = -1;
  std::time_t tt = std::mktime(&tm);
  if (tt == static_cast<std::time_t>(-1)) return false;
  out = std::chrono::system_clock::from_time_t(tt);
  return true;
}

}  // namespace tavelo
