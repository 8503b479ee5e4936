// Where a document went: its rows in the log store, found by its number.
#pragma once

#include <string>

#include "model/UnitTaveloType.h"

namespace tavelo {

// One row per document number in logTable ("taveloSaleOrder", ...): the
// number, the time it was recorded (uploadTime, the earliest of its lines)
// and its line count. Empty for an unknown dialect.
std::string DocumentTrailSql(const TTaveloErp& erp, const std::string& logTable, const std::string& sourceOrderCode);

}  // namespace tavelo
