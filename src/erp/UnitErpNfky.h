// Adapter for the nfky ERP (MySQL through ODBC): t_warehouse_instore and
// t_warehouse_outstore purchases, t_retail_order retail, t_bas_goods goods,
// t_warehouse_inventory stock. Preparation and retiring run as numbered
// steps, one statement each, chosen by prepareStep.
#pragma once

#include "erp/ErpAdapter.h"

namespace tavelo::UnitErpNfky {

const ErpAdapter& Adapter();

}  // namespace tavelo::UnitErpNfky
