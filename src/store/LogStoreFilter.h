// Fragments the log-store review filters share.
#pragma once

#include <string_view>

#include "model/FilterClause.h"
#include "model/SqlText.h"

namespace tavelo::store {

// " and convert(varchar(10), a.uploadTime, 120) >= " or the MySQL form.
inline const char* UploadDayFragment(Dialect dialect) {
  return dialect == Dialect::MySql ? " and DATE_FORMAT(a.uploadTime,'%Y-%m-%d') >= "
                                   : " and convert(varchar(10), a.uploadTime, 120) >= ";
}

// "yyyy-mm-dd", a day of the calendar between 1753 (SQL Server's first
// datetime year) and 9999.
bool IsCalendarDay(std::string_view text);

// The upload-day filter. A calendar day becomes a range on the column itself
// (" and a.uploadTime >= 'D'"), which an index on uploadTime serves and which
// selects exactly the rows whose formatted day is D or later; NULL fails both.
// SQL Server reads the day through style 120, so the session's date format
// cannot turn it into another day. Any other text keeps the text comparison
// of the formatted day, which is what it means there.
void UploadDayFilter(FilterClause& filter, Dialect dialect, std::string_view value);

}  // namespace tavelo::store
