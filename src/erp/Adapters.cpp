// Which adapter serves which ERP kind.
#include "erp/ErpAdapter.h"
#include "erp/UnitErpHydee.h"

namespace tavelo {

AdapterChoice AdapterForOrdinal(int ordinal) {
  switch (ordinal) {
    case 4:
      return {&UnitErpHydee::Adapter(), 0};
    default:
      return {};
  }
}

}  // namespace tavelo
