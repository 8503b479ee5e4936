// Fragments the log-store review filters share.
#pragma once

#include "model/FilterClause.h"
#include "model/SqlText.h"

namespace tavelo::store {

// " and convert(varchar(10), a.uploadTime, 120) >= " or the MySQL form.
inline const char* UploadDayFragment(Dialect dialect) {
  return dialect == Dialect::MySql ? " and DATE_FORMAT(a.uploadTime,'%Y-%m-%d') >= "
                                   : " and convert(varchar(10), a.uploadTime, 120) >= ";
}

}  // namespace tavelo::store
