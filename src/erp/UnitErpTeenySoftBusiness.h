// Adapter for the teenySoft wholesale ERP (SQL Server, billidx schema), the
// kind that runs in business mode: its sales go to customer pharmacies
// (clients), and it is the only adapter with pharmacy operations.
#pragma once

#include "erp/ErpAdapter.h"

namespace tavelo::UnitErpTeenySoftBusiness {

const ErpAdapter& Adapter();

}  // namespace tavelo::UnitErpTeenySoftBusiness
