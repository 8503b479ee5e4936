// Local date-time texts and the clock the program reads; tests replace the clock.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace tavelo {

using TimePoint = std::chrono::system_clock::time_point;

TimePoint Now();
// Replaces the clock for tests; an empty function restores the system clock.
void SetClockForTesting(std::function<TimePoint()> clock);

// "YYYY-MM-DD HH:MM:SS" in local time.
std::string FormatLocalDateTime(TimePoint t);
// "YYYYMMDD" in local time.
std::string FormatLocalDateCompact(TimePoint t);
// Reads "YYYY-MM-DD HH:MM:SS" (seconds optional) as local time; false when it is not one.
bool ParseLocalDateTime(const std::string& text, TimePoint& out);

}  // namespace tavelo
