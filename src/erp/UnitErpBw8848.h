// Adapter for the bw8848 ERP (SQL Server): ic_t_inout_store_master/_detail
// purchase sheets, pos_t_saleflow retail flow rows with prescriptions in
// pos_t_yycf_master/_detail, bi_t_item_info goods, ic_t_branch_stock stock.
#pragma once

#include "erp/ErpAdapter.h"

namespace tavelo::UnitErpBw8848 {

const ErpAdapter& Adapter();

}  // namespace tavelo::UnitErpBw8848
