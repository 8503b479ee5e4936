// Adapter for the honwer ERP (SQL Server): ic_t_inout_master/_detail
// purchase sheets, pos_t_saleflow_bak retail flow rows with customer data in
// pos_t_saleflow_cfd, view_v_item_info goods, pub_t_branch_stock stock.
#pragma once

#include "erp/ErpAdapter.h"

namespace tavelo::UnitErpHonwer {

const ErpAdapter& Adapter();

}  // namespace tavelo::UnitErpHonwer
