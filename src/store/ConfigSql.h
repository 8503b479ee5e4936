// Statements that read and write the settings table taveloConfig.
#pragma once

#include <string>

#include "model/UnitTaveloType.h"

namespace tavelo {

std::string ConfigLoadSql(TTaveloErp erp);
// SQL Server: one insert-or-update batch. MySQL: the statement of
// erp.prepareStep: "1" existence query, "101" update, "201" insert.
std::string ConfigSaveSql(TTaveloErp erp, TTaveloConfig config);

}  // namespace tavelo
