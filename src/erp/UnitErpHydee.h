// Adapter for the hydee ERP (SQL Server): u_accept_m/u_accept_c purchases,
// u_sale_m/u_sale_c retail, u_ware_q goods, u_store_m stock.
#pragma once

#include "erp/ErpAdapter.h"

namespace tavelo::UnitErpHydee {

const ErpAdapter& Adapter();

}  // namespace tavelo::UnitErpHydee
