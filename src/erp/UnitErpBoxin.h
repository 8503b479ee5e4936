// Adapter for the boXin ERP (SQL Server): cgyshz/cgysmx acceptance sheets,
// ckdhz/ckdmx outgoing sheets, xsjie sale settlements with their lines in
// xs (a return is a single xs line), yaoid goods, kc stock, huiyuan members.
#pragma once

#include "erp/ErpAdapter.h"

namespace tavelo::UnitErpBoxin {

const ErpAdapter& Adapter();

}  // namespace tavelo::UnitErpBoxin
