// Adapter for the seaFly ERP (SQL Server, billidx schema with b_productDetail
// lines, px_unit units and s_storehouse stock). One form only.
#pragma once

#include "erp/ErpAdapter.h"

namespace tavelo::UnitErpSeaFly {

const ErpAdapter& Adapter();

}  // namespace tavelo::UnitErpSeaFly
