/*
 * Builds the upload-day condition of the review filters. A day that passes IsCalendarDay becomes a
 * range on uploadTime itself, and any other text keeps comparing against the formatted day.
 */
#include "store/LogStoreFilter.h"

namespace tavelo::store {

bool IsCalendarDay(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (t[i] < '0' || t[i] > '9') return false;
  auto number = [&t](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (t[i] - '0');
    return v;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  // Day 0 and months outside 1 to 12 fail here, and the day is then checked against the month's
  // length. For example, 2023-02-29 allows 28 + 0 = 28 days and fails, while 2024-02-29 is a leap
  // year, allows 29 and passes.
  if (year < 1753 || month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

void UploadDayFilter(FilterClause& filter, Dialect dialect, std::string_view value) {
  if (!IsCalendarDay(value)) {
    filter.Untrimmed(UploadDayFragment(dialect), value);
    return;
  }
  if (dialect == Dialect::MySql) {
    filter.Untrimmed(" and a.uploadTime >= ", value);
    return;
  }
  filter.Untrimmed(" and a.uploadTime >= convert(datetime, ", value);
  filter.Append(", 120)");
}

}  // namespace tavelo::store
