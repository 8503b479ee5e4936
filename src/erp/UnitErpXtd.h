// Adapter for the xtd ERP (SQL Server, JH/LS schema): JH/JHM purchases,
// LS/LSMC retail, sp goods, KCPCH batch stock.
#pragma once

#include "erp/ErpAdapter.h"

namespace tavelo::UnitErpXtd {

const ErpAdapter& Adapter();

}  // namespace tavelo::UnitErpXtd
