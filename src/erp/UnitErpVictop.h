// Adapter for the victop ERP (SQL Server): catalogue (imatgeneral) and stock
// (iMatTNStorage) only; no documents are read, so no mark columns are added.
#pragma once

#include "erp/ErpAdapter.h"

namespace tavelo::UnitErpVictop {

const ErpAdapter& Adapter();

}  // namespace tavelo::UnitErpVictop
