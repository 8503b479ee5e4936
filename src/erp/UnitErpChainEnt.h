// Adapter for the chainEnt ERP (SQL Server): PchCheckIn receipts, PchReceive
// returns to the supplier, Retail sales and returns (lines in the *Dtl
// tables), Goodses goods, BatchPartStock stock, RecipeReg buyers.
#pragma once

#include "erp/ErpAdapter.h"

namespace tavelo::UnitErpChainEnt {

const ErpAdapter& Adapter();

}  // namespace tavelo::UnitErpChainEnt
