// Adapter for the teenySoft retail ERP (SQL Server, billidx schema), in two
// editions: variant 0 codes goods by class_id, variant 1 ("Pkid") by the
// numeric product_id.
#pragma once

#include "erp/ErpAdapter.h"

namespace tavelo::UnitErpTeenySoft {

const ErpAdapter& Adapter();

}  // namespace tavelo::UnitErpTeenySoft
