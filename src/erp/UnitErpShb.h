// Adapter for the shb ERP (SQL Server, JH/LS schema): JH/JHM purchases,
// LS/LSMC retail, sp goods, KC stock.
#pragma once

#include "erp/ErpAdapter.h"

namespace tavelo::UnitErpShb {

const ErpAdapter& Adapter();

}  // namespace tavelo::UnitErpShb
